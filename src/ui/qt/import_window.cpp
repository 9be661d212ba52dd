#include "ui/qt/import_window.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

#include "ui/qt/app_icon.h"
#include "ui/qt/drop_zone_view.h"
#include "ui/qt/link_button.h"
#include "ui/qt/open_dialog.h"
#include "ui/qt/push_button.h"
#include "ui/qt/spinner.h"
#include "ui/qt/system_colors.h"
#include "ui/qt/title_bar.h"
#include "ui/qt/window_placement.h"
#include "ui/qt/x11_window_manager.h"

namespace pairwell {
namespace {

QString text(const std::string& utf8) {
  return QString::fromStdString(utf8);
}

QLabel* plainLabel(const char* utf8, QWidget* parent) {
  auto* label = new QLabel(QString::fromUtf8(utf8), parent);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

void setTextColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, colour);
  palette.setColor(QPalette::ButtonText, colour);
  widget->setPalette(palette);
}

// Title, close and minimise buttons and no maximise button, from the desktop's frame or from the
// window's own title bar (Qt drops "frameless" beside any title bar hint).
Qt::WindowFlags windowFlagsFor(OwnTitleBar ownTitleBar) {
  if (ownTitleBar == OwnTitleBar::yes) {
    return Qt::Window | Qt::FramelessWindowHint;
  }
  return Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
         Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint;
}

// The drop zone's height at the window's usual size, and the least it gives up when the window
// is shorter.
constexpr int kDropZoneHeight = 205;
constexpr int kSmallestDropZoneHeight = 120;

}  // namespace

QPoint centredFramePosition(const QRect& area, const QSize& frame) {
  return {area.x() + std::max(0, (area.width() - frame.width()) / 2),
          area.y() + std::max(0, (area.height() - frame.height()) / 2)};
}

ImportWindow::ImportWindow(OwnTitleBar ownTitleBar, QWidget* parent)
    : QWidget(parent, windowFlagsFor(ownTitleBar)),
      dropZone_(new DropZoneView(this)),
      chooseButton_(new PushButton(QString::fromUtf8("选择实况包…"), this)),
      spinner_(new Spinner(this)),
      statusLabel_(plainLabel("等待导入", this)),
      progressBar_(new QProgressBar(this)),
      showLivePhotosButton_(new LinkButton(QString::fromUtf8("在“照片”中查看"), this)) {
  setWindowTitle(QStringLiteral("Pairwell"));
  dropZone_->setObjectName(QStringLiteral("dropZone"));
  chooseButton_->setObjectName(QStringLiteral("chooseButton"));
  spinner_->setObjectName(QStringLiteral("spinner"));
  statusLabel_->setObjectName(QStringLiteral("statusLine"));
  progressBar_->setObjectName(QStringLiteral("progressBar"));
  showLivePhotosButton_->setObjectName(QStringLiteral("showLivePhotosButton"));
  setWindowIcon(appIcon());
  int top = 0;
  if (ownTitleBar == OwnTitleBar::yes) {
    titleBar_ = new TitleBar(*this);
    titleBar_->setObjectName(QStringLiteral("titleBar"));
    titleBar_->setGeometry(0, 0, contentWidth, TitleBar::height);
    top = TitleBar::height;
  }
  top_ = top;
  // Resizable, down to what a small screen at a large scale leaves (1024 x 768 at twice the size).
  setMinimumSize(minimumContentWidth, top + minimumContentHeight);
  resize(contentWidth, top + contentHeight);
  QFont standard = font();
  standard.setPixelSize(13);
  setFont(standard);

  QLabel* heading = plainLabel("Pairwell", this);
  heading->setObjectName(QStringLiteral("heading"));
  QFont headingFont = heading->font();
  headingFont.setPixelSize(26);
  headingFont.setWeight(QFont::Bold);
  heading->setFont(headingFont);
  QLabel* subtitle = plainLabel("将配对的照片和视频作为一张 Live Photo 写入照片图库", this);
  subtitle->setObjectName(QStringLiteral("subtitle"));
  setTextColour(subtitle, colors::secondaryLabel(palette()));

  dropZone_->setFixedHeight(kDropZoneHeight);
  // A large push button: taller than a standard one, with more room around its title.
  chooseButton_->setMinimumSize(chooseButton_->sizeHint().width() + 24, 32);
  connect(chooseButton_, &QPushButton::clicked, this, &ImportWindow::chooseFilesRequested);

  // One line, never wrapped: a text wider than the window stays centred and runs off both sides
  // rather than widening the window.
  statusLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  applyStatusColour();

  progressBar_->setRange(0, 1000);
  progressBar_->setTextVisible(false);
  progressBar_->setFixedSize(240, 4);
  progressBar_->hide();

  showLivePhotosButton_->hide();
  connect(showLivePhotosButton_, &QPushButton::clicked, this,
          [this] { emit livePhotosRequested(offeredLivePhotos_); });

  auto* zoneRow = new QHBoxLayout;
  zoneRow->setContentsMargins(44, 0, 44, 0);
  zoneRow->addWidget(dropZone_);

  // The spinner sits 12 to the left of the button; as much room on the right keeps the button
  // centred whether the spinner shows or not.
  auto* buttonRow = new QHBoxLayout;
  buttonRow->setSpacing(0);
  buttonRow->addStretch(1);
  buttonRow->addWidget(spinner_, 0, Qt::AlignVCenter);
  buttonRow->addSpacing(12);
  buttonRow->addWidget(chooseButton_);
  buttonRow->addSpacing(12 + Spinner::diameter);
  buttonRow->addStretch(1);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, top + 34, 0, 0);
  column->setSpacing(0);
  column->addWidget(heading, 0, Qt::AlignHCenter);
  column->addSpacing(8);
  column->addWidget(subtitle, 0, Qt::AlignHCenter);
  column->addSpacing(28);
  column->addLayout(zoneRow);
  column->addSpacing(22);
  column->addLayout(buttonRow);
  column->addSpacing(16);
  column->addWidget(statusLabel_);
  column->addSpacing(6);
  column->addWidget(progressBar_, 0, Qt::AlignHCenter);
  column->addWidget(showLivePhotosButton_, 0, Qt::AlignHCenter);
  // The column hangs from the top; what is left lies below it.
  column->addStretch(1);

  chooseButton_->setFocus();
}

void ImportWindow::showCentred() {
  // Where the user left it on this screen, or fitted to the screen and centred.
  bool remembered = placeWindow(*this, QStringLiteral("import"),
                                QSize(contentWidth, top_ + contentHeight)) == Remembered::yes;
  if (!remembered) {
    centre();
  }
  show();
  // The window manager's frame is only known once it has taken the window; centring then
  // takes the frame along (see moveEvent).
  centreOnceFramed_ = !remembered && frameGeometry() == geometry();
  if (!remembered) {
    centre();
  }
  closeEvenWhileDialogsAreOpen(*this);
  raise();
  activateWindow();
}

void ImportWindow::bringToFront() {
  setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  show();
  raise();
  activateWindow();
  // An open alert or file dialog blocks the window: it comes to the front with it and keeps the
  // keyboard, or Return and Escape would reach a window that ignores them.
  QWidget* front = alert_.data();
  if (front == nullptr) {
    for (QDialog* dialog : findChildren<QDialog*>(QString(), Qt::FindDirectChildrenOnly)) {
      front = dialog->isVisible() ? dialog : front;
    }
  }
  if (front != nullptr) {
    front->raise();
    front->activateWindow();
  }
}

void ImportWindow::centre() {
  QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) {
    return;
  }
  // A window taller than the screen (the fixed size at a large scale factor) keeps its title bar,
  // and so its close button, on the screen. move() places the frame's top left corner.
  move(centredFramePosition(screen->availableGeometry(), frameGeometry().size()));
}

void ImportWindow::setBusy(Busy busy) {
  chooseButton_->setEnabled(busy == Busy::no);
  if (busy == Busy::yes) {
    spinner_->start();
    return;
  }
  spinner_->stop();
  // Disabling the button took the keyboard focus away from it; give it back.
  if (focusWidget() == nullptr || !focusWidget()->isEnabled()) {
    chooseButton_->setFocus();
  }
}

void ImportWindow::setStatusText(const std::string& statusText) {
  statusLabel_->setText(text(statusText));
}

void ImportWindow::setStatusTone(StatusTone tone) {
  tone_ = tone;
  applyStatusColour();
}

void ImportWindow::applyStatusColour() {
  QColor colour = !tone_                          ? colors::secondaryLabel(palette())
                  : *tone_ == StatusTone::success ? colors::success(palette())
                                                  : colors::failure(palette());
  setTextColour(statusLabel_, colour);
}

void ImportWindow::setProgress(const std::optional<Progress>& progress) {
  if (!progress) {
    progressBar_->hide();
    return;
  }
  double fraction =
      progress->total == 0 ? 0 : static_cast<double>(progress->done) / progress->total;
  progressBar_->setValue(static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 1000));
  progressBar_->show();
}

void ImportWindow::showAlert(const AlertContents& alert) {
  queueAlert(QMessageBox::Warning, alert);
}

void ImportWindow::queueAlert(QMessageBox::Icon icon, const AlertContents& alert) {
  waitingAlerts_.emplace_back(icon, alert);
  if (alert_.isNull()) {
    showNextAlert();
  }
}

void ImportWindow::showNextAlert() {
  if (waitingAlerts_.empty()) {
    return;
  }
  auto [icon, alert] = std::move(waitingAlerts_.front());
  waitingAlerts_.pop_front();
  auto* box =
      new QMessageBox(icon, windowTitle(), text(alert.messageText), QMessageBox::NoButton, this);
  box->setTextFormat(Qt::PlainText);
  box->setInformativeText(text(alert.informativeText));
  // The message in bold above the explanation, which gets room for a sentence per line; both as
  // plain text, since file names may look like markup.
  if (auto* message = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
    QFont bold = message->font();
    bold.setWeight(QFont::Bold);
    message->setFont(bold);
  }
  if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
    informative->setTextFormat(Qt::PlainText);
    informative->setMinimumWidth(320);
  }
  // One button, which Return presses; Escape dismisses the box as well.
  QPushButton* button = box->addButton(text(alert.buttonTitle), QMessageBox::AcceptRole);
  box->setDefaultButton(button);
  box->setEscapeButton(button);
  box->setWindowModality(Qt::WindowModal);
  // A box to dismiss, not a window to maximise or minimise.
  box->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                      Qt::WindowCloseButtonHint);
  box->winId();
  publishFixedSizeToWindowManager(*box, Minimisable::no);
  alert_ = box;
  connect(box, &QDialog::finished, this, [this, box] {
    box->deleteLater();
    alert_ = nullptr;
    // The next one comes up once this one is gone, so there is only ever one window in front
    // of the import window, and it has the keyboard.
    QMetaObject::invokeMethod(this, &ImportWindow::showNextAlert, Qt::QueuedConnection);
  });
  box->show();
  box->raise();
  box->activateWindow();
}

void ImportWindow::askForFiles(const std::string& title, const std::string& prompt,
                               std::function<void(std::vector<FileLocation>)> completion) {
  auto* dialog = new OpenDialog(this, text(title), text(prompt));
  dialog->setWindowModality(Qt::WindowModal);
  connect(dialog, &QDialog::finished, this, [dialog, completion](int result) {
    // Deleted once control is back in the event loop, never inside its own signal.
    dialog->deleteLater();
    if (result == QDialog::Accepted) {
      completion(dialog->chosenFiles());
    }
  });
  dialog->show();
}

void ImportWindow::offerLivePhotos(const std::vector<std::string>& photos) {
  offeredLivePhotos_ = photos;
  showLivePhotosButton_->setVisible(!photos.empty());
}

void ImportWindow::closeEvent(QCloseEvent* event) {
  rememberPlacement(*this, QStringLiteral("import"));
  // The file dialog and the alerts belong to the window and go with it, those waiting too.
  waitingAlerts_.clear();
  for (QDialog* dialog : findChildren<QDialog*>(QString(), Qt::FindDirectChildrenOnly)) {
    dialog->reject();
  }
  event->accept();
  emit closed();
}

void ImportWindow::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (titleBar_ != nullptr) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

void ImportWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (titleBar_ != nullptr) {
    titleBar_->setGeometry(0, 0, width(), TitleBar::height);
  }
  // A window shorter than usual takes it from the drop zone; the column still hangs from the top.
  int shortBy = std::max(0, top_ + contentHeight - height());
  dropZone_->setFixedHeight(std::max(kSmallestDropZoneHeight, kDropZoneHeight - shortBy));
}

void ImportWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (centreOnceFramed_ && frameGeometry() != geometry()) {
    centreOnceFramed_ = false;
    centre();
  }
}

void ImportWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) {
    applyStatusColour();
  }
  QWidget::changeEvent(event);
}

}  // namespace pairwell
