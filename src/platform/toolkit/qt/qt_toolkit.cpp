/*
 * Implements each peer interface with a Qt widget or dialog and hands them out from QtToolkit's
 * factory methods. View peers share one template that creates the widget, forwards layer, frame
 * and drag settings to it, and moves another peer's widget under it in addSubview; concrete peers
 * add their setters and natural size. The window peer turns style masks into window flags and pins
 * a non-resizable window to its content size. The open panel and alert peers build their Qt
 * dialogs from settings or contents passed in one call, and the application peer runs the event
 * loop and reports launch and files named on the command line.
 */
#include "platform/toolkit/qt/qt_toolkit.h"

#include <cmath>

#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "platform/toolkit/qt/qt_appearance.h"
#include "platform/toolkit/qt/qt_widgets.h"
#include "platform/toolkit/qt/x11_window_hints.h"

namespace pairwell::toolkit::qt {
namespace {

// Rounds to the nearest whole pixel with halves away from zero: 10.5 gives 11 and -0.5 gives -1.
int pixels(double points) {
  return static_cast<int>(std::lround(points));
}

// What every view peer does with its widget. The widget belongs to the peer until a superview
// takes it; whoever goes first, the other notices (QPointer).
class WidgetHolder {
 public:
  virtual ~WidgetHolder() = default;
  // Lets addSubview, setContentView and widgetOf reach the widget of a peer known only by its
  // interface; null once the widget has been deleted.
  virtual QWidget* widget() const = 0;
};

// Interface is the peer interface implemented and Widget the widget class created for it; other
// peers find it through the WidgetHolder base.
template <class Interface, class Widget>
class QtViewPeerOf : public Interface, public WidgetHolder {
 public:
  QtViewPeerOf() : widget_(new Widget) {}
  // If a parent already deleted the widget, the QPointer is null and nothing is deleted; otherwise
  // deleting the widget also removes it from its parent.
  ~QtViewPeerOf() override { delete widget_.data(); }

  QWidget* widget() const override { return widget_.data(); }

  std::string debugName() const override {
    // Reports the widget's Qt class name, or "gone" after it has been deleted.
    return widget_ ? widget_->metaObject()->className() : "gone";
  }
  void setWantsLayer(bool wantsLayer) override {
    // Layer settings apply only when the widget is a LayerWidget; for any other widget class these
    // calls do nothing.
    if (auto* layer = layerWidget()) {
      layer->setWantsLayer(wantsLayer);
    }
  }
  void setLayerCornerRadius(double radius) override {
    if (auto* layer = layerWidget()) {
      layer->setCornerRadius(radius);
    }
  }
  void setLayerBorderWidth(double width) override {
    if (auto* layer = layerWidget()) {
      layer->setBorderWidth(width);
    }
  }
  void setLayerBorderColor(const Color& color) override {
    if (auto* layer = layerWidget()) {
      layer->setBorderColor(resolvedColor(color));
    }
  }
  void setLayerBackgroundColor(const Color& color) override {
    if (auto* layer = layerWidget()) {
      layer->setBackgroundColor(resolvedColor(color));
    }
  }
  void setTranslatesAutoresizingMaskIntoConstraints(bool) override {}
  void addSubview(ViewPeer& subview) override {
    auto* holder = dynamic_cast<WidgetHolder*>(&subview);
    // Nothing happens if either widget is gone or the subview is not backed by a widget.
    if (widget_ && holder != nullptr && holder->widget() != nullptr) {
      QWidget* child = holder->widget();
      // Reparenting hides a widget; only one that was hidden on purpose stays hidden.
      bool hiddenOnPurpose = child->testAttribute(Qt::WA_WState_ExplicitShowHide) &&
                             child->testAttribute(Qt::WA_WState_Hidden);
      child->setParent(widget_);
      child->setVisible(!hiddenOnPurpose);
      // Later subviews lie above earlier ones.
      child->raise();
    }
  }
  void setFrame(const Rect& frame) override {
    if (widget_) {
      // Each value is rounded separately, so x 0.5 with width 10.4 becomes x 1 with width 10.
      widget_->setGeometry(pixels(frame.origin.x), pixels(frame.origin.y), pixels(frame.size.width),
                           pixels(frame.size.height));
    }
  }
  // The plain view has no natural size on either axis, so the solver leaves its size to equations.
  Size intrinsicContentSize() const override { return Size{noIntrinsicMetric, noIntrinsicMetric}; }
  void registerForDraggedTypes(const std::vector<PasteboardType>& types,
                               DraggingDestination& destination) override {
    auto* layer = layerWidget();
    // Only file URLs are honoured; other types, or a widget that is not a LayerWidget, leave the
    // view without a drop destination.
    bool files = std::find(types.begin(), types.end(), PasteboardType::fileURL) != types.end();
    if (layer != nullptr && files) {
      layer->setDragDestination(&destination);
    }
  }
  void activatedConstraints(const std::vector<std::string>&) override {}

 protected:
  // Null when the widget is gone or is of another class.
  LayerWidget* layerWidget() const { return dynamic_cast<LayerWidget*>(widget_.data()); }

  // A QPointer, so every method can tell when a parent has already deleted the widget.
  QPointer<Widget> widget_;
};

Size sizeOf(QSize size) {
  return Size{static_cast<double>(size.width()), static_cast<double>(size.height())};
}

class QtPlainViewPeer : public QtViewPeerOf<ViewPeer, LayerWidget> {};

class QtTextFieldPeer : public QtViewPeerOf<TextFieldPeer, QLabel> {
 public:
  QtTextFieldPeer() {
    // Plain text on one line that cannot be selected, with the default font and label colour.
    widget_->setTextFormat(Qt::PlainText);
    widget_->setWordWrap(false);
    widget_->setTextInteractionFlags(Qt::NoTextInteraction);
    widget_->setFont(resolvedFont(Font{}));
    setTextColor(Color::labelColor());
  }

  Size intrinsicContentSize() const override {
    // The label's size hint follows its text and font, so it changes with setStringValue and
    // setFont.
    return widget_ ? sizeOf(widget_->sizeHint()) : Size{noIntrinsicMetric, noIntrinsicMetric};
  }
  void setStringValue(const std::string& text) override {
    widget_->setText(QString::fromStdString(text));
  }
  void setFont(const Font& font) override { widget_->setFont(resolvedFont(font)); }
  void setTextColor(const Color& color) override {
    QPalette palette = widget_->palette();
    // QLabel draws text in the WindowText role; the colour resolved here is fixed at this call and
    // does not follow later palette changes.
    palette.setColor(QPalette::WindowText, resolvedColor(color));
    widget_->setPalette(palette);
  }
  void setAlignment(TextAlignment alignment) override {
    // natural, and any value not matched below, keep AlignLeading; every case is also centred
    // vertically.
    Qt::Alignment horizontal = Qt::AlignLeading;
    if (alignment == TextAlignment::center) {
      horizontal = Qt::AlignHCenter;
    } else if (alignment == TextAlignment::right) {
      horizontal = Qt::AlignRight;
    } else if (alignment == TextAlignment::left) {
      horizontal = Qt::AlignLeft;
    }
    widget_->setAlignment(horizontal | Qt::AlignVCenter);
  }
};

class QtButtonPeer : public QtViewPeerOf<ButtonPeer, QPushButton> {
 public:
  QtButtonPeer() {
    widget_->setFont(resolvedFont(Font{}));
    // Clicks go through click_, so setClickHandler can replace the handler without reconnecting,
    // and clicks before any handler is set do nothing.
    QObject::connect(widget_.data(), &QPushButton::clicked, [this] {
      if (click_) {
        click_();
      }
    });
  }

  Size intrinsicContentSize() const override {
    if (!widget_) {
      return Size{noIntrinsicMetric, noIntrinsicMetric};
    }
    QSize natural = widget_->sizeHint();
    if (size_ == ControlSize::large) {
      // A large push button: taller, with more room around its title.
      natural = QSize(natural.width() + 24, std::max(natural.height(), 32));
    }
    return sizeOf(natural);
  }
  void setTitle(const std::string& title) override {
    widget_->setText(QString::fromStdString(title));
  }
  void setClickHandler(std::function<void()> click) override { click_ = std::move(click); }
  // Clicks reach the toolkit through setClickHandler, so the description is not used.
  void setTargetAndAction(const std::string&) override {}
  void setEnabled(bool enabled) override { widget_->setEnabled(enabled); }
  void setBezelStyle(BezelStyle) override {}
  // The size is only remembered for intrinsicContentSize; the widget itself is not changed.
  void setControlSize(ControlSize size) override { size_ = size; }

 private:
  std::function<void()> click_;
  ControlSize size_ = ControlSize::regular;
};

class QtProgressIndicatorPeer : public QtViewPeerOf<ProgressIndicatorPeer, SpinnerWidget> {
 public:
  Size intrinsicContentSize() const override {
    return widget_ ? sizeOf(widget_->sizeHint()) : Size{noIntrinsicMetric, noIntrinsicMetric};
  }
  // The style is ignored; the widget is always a SpinnerWidget.
  void setStyle(ProgressIndicatorStyle) override {}
  void setControlSize(ControlSize size) override {
    // The diameter in pixels is 10 for mini, 16 for small, and 32 for regular and large.
    switch (size) {
      case ControlSize::mini:
        widget_->setDiameter(10);
        break;
      case ControlSize::small:
        widget_->setDiameter(16);
        break;
      case ControlSize::regular:
      case ControlSize::large:
        widget_->setDiameter(32);
        break;
    }
  }
  void setDisplayedWhenStopped(bool displayed) override {
    widget_->setDisplayedWhenStopped(displayed);
  }
  void startAnimation() override { widget_->startAnimation(); }
  void stopAnimation() override { widget_->stopAnimation(); }
};

class QtWindowPeer : public WindowPeer {
 public:
  // A top-level widget that the peer creates and deletes; the QPointer copes with it having been
  // deleted elsewhere.
  QtWindowPeer() : window_(new QWidget) {}
  ~QtWindowPeer() override { delete window_.data(); }

  void setContentView(ViewPeer& content, Size contentSize) override {
    // Stored so applySizeRule can pin a non-resizable window; 480.4 by 300 becomes 480 by 300.
    contentSize_ = QSize(pixels(contentSize.width), pixels(contentSize.height));
    if (auto* holder = dynamic_cast<WidgetHolder*>(&content); holder && holder->widget()) {
      QWidget* widget = holder->widget();
      widget->setParent(window_);
      widget->setGeometry(QRect(QPoint(0, 0), contentSize_));
      // The content fills the window from its top-left corner.
      widget->show();
    }
    window_->resize(contentSize_);
    applySizeRule();
  }
  void setTitle(const std::string& title) override {
    window_->setWindowTitle(QString::fromStdString(title));
  }
  void setStyleMask(WindowStyleMask mask) override {
    mask_ = mask;
    // CustomizeWindowHint turns off the default decorations, so only the hints added below appear.
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint;
    if (hasStyle(mask, WindowStyleMask::titled)) {
      flags |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
    }
    if (hasStyle(mask, WindowStyleMask::closable)) {
      flags |= Qt::WindowCloseButtonHint;
    }
    if (hasStyle(mask, WindowStyleMask::miniaturizable)) {
      flags |= Qt::WindowMinimizeButtonHint;
    }
    if (hasStyle(mask, WindowStyleMask::resizable)) {
      // Resizable maps to the maximize button; the size limits themselves come from applySizeRule.
      flags |= Qt::WindowMaximizeButtonHint;
    }
    // setWindowFlags hides a visible window, so the window is shown again afterwards.
    bool visible = window_->isVisible();
    window_->setWindowFlags(flags);
    applySizeRule();
    if (visible) {
      window_->show();
    }
  }
  void center() override {
    // Remembered so makeKeyAndOrderFront can centre again on the first show.
    centered_ = true;
    QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
      return;
    }
    QRect area = screen->availableGeometry();
    // Uses the frame including decorations: a 1920 by 1040 area at the origin and a 600 by 400
    // frame give a top-left of (660, 320).
    QRect frame = window_->frameGeometry();
    window_->move(area.x() + (area.width() - frame.width()) / 2,
                  area.y() + (area.height() - frame.height()) / 2);
  }
  void makeKeyAndOrderFront() override {
    // Checked before show, since show makes the window visible.
    bool firstShow = !window_->isVisible();
    window_->show();
    if (firstShow && centered_) {
      // The frame around the window is only known once it is shown.
      center();
    }
    window_->raise();
    window_->activateWindow();
    if (!hasStyle(mask_, WindowStyleMask::resizable)) {
      // Published after show, when the native window exists.
      publishFixedSizeToWindowManager(*window_);
    }
  }

 private:
  // Without the resizable style the window keeps its content size.
  void applySizeRule() {
    // Before setContentView, contentSize_ is a default QSize, which is invalid, so no limits are
    // applied.
    if (!contentSize_.isValid()) {
      return;
    }
    if (hasStyle(mask_, WindowStyleMask::resizable)) {
      // Clears a fixed size left over from an earlier non-resizable mask.
      window_->setMinimumSize(0, 0);
      window_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
      window_->setFixedSize(contentSize_);
    }
  }

  QPointer<QWidget> window_;
  QSize contentSize_;
  bool centered_ = false;
  // Used by applySizeRule and makeKeyAndOrderFront until setStyleMask changes it.
  WindowStyleMask mask_ = WindowStyleMask::titled;
};

class QtOpenPanelPeer : public OpenPanelPeer {
 public:
  ~QtOpenPanelPeer() override {
    if (dialog_) {
      // Disconnected first, so nothing the dialog emits while being deleted reaches the
      // completion.
      dialog_->disconnect();
      delete dialog_.data();
    }
  }

  // The settings arrive together in `begin`.
  void setTitle(const std::string&) override {}
  void setPrompt(const std::string&) override {}
  void setAllowsMultipleSelection(bool) override {}
  void setCanChooseDirectories(bool) override {}
  void setCanChooseFiles(bool) override {}
  void setResolvesAliases(bool) override {}

  void begin(const OpenPanelSettings& settings,
             std::function<void(ModalResponse, std::vector<FileURL>)> completion) override {
    auto* dialog = new OpenDialog(settings.canChooseFiles, settings.canChooseDirectories);
    dialog_ = dialog;
    // The dialog deletes itself when closed, and dialog_ being a QPointer lets the destructor see
    // that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Qt's own dialog, which is the one that can also confirm folders.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // resolvesAliases means links are followed, so the option is its negation.
    dialog->setOption(QFileDialog::DontResolveSymlinks, !settings.resolvesAliases);
    dialog->setWindowTitle(QString::fromStdString(settings.title));
    if (!settings.prompt.empty()) {
      dialog->setLabelText(QFileDialog::Accept, QString::fromStdString(settings.prompt));
    }
    // Choosing only folders uses Directory mode; every other combination chooses existing files,
    // one or several.
    if (!settings.canChooseFiles && settings.canChooseDirectories) {
      dialog->setFileMode(QFileDialog::Directory);
    } else {
      dialog->setFileMode(settings.allowsMultipleSelection ? QFileDialog::ExistingFiles
                                                           : QFileDialog::ExistingFile);
    }
    // The dialog is the connection's context, so the connection ends when the dialog is deleted;
    // completion is copied into the lambda and outlives begin.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, completion](int result) {
      std::vector<FileURL> urls;
      if (result == QDialog::Accepted) {
        for (const QString& file : dialog->selectedFiles()) {
          // QFile::encodeName gives the path in the local 8-bit file-name encoding.
          urls.emplace_back(QFile::encodeName(file).toStdString());
        }
      }
      // A rejected or closed dialog reports cancel with no locations.
      completion(result == QDialog::Accepted ? ModalResponse::ok : ModalResponse::cancel,
                 std::move(urls));
    });
    // show returns at once; the completion runs when the dialog finishes.
    dialog->show();
  }

 private:
  QPointer<OpenDialog> dialog_;
};

class QtAlertPeer : public AlertPeer {
 public:
  // The contents arrive together in runModal, so the individual setters do nothing.
  void setAlertStyle(AlertStyle) override {}
  void setMessageText(const std::string&) override {}
  void setInformativeText(const std::string&) override {}
  void addButtonWithTitle(const std::string&) override {}

  ModalResponse runModal(const AlertContents& contents) override {
    QMessageBox box;
    box.setWindowModality(Qt::ApplicationModal);
    box.setIcon(contents.style == AlertStyle::critical        ? QMessageBox::Critical
                : contents.style == AlertStyle::informational ? QMessageBox::Information
                                                              : QMessageBox::Warning);
    box.setWindowTitle(QApplication::applicationDisplayName());
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(contents.messageText));
    box.setInformativeText(QString::fromStdString(contents.informativeText));
    // The message in bold above the explanation, which gets room for a sentence per line.
    if (auto* message = box.findChild<QLabel*>("qt_msgbox_label")) {
      QFont bold = resolvedFont(Font::systemFontOfSize(13, FontWeight::bold));
      message->setFont(bold);
    }
    if (auto* informative = box.findChild<QLabel*>("qt_msgbox_informativelabel")) {
      informative->setTextFormat(Qt::PlainText);
      informative->setMinimumWidth(320);
    }
    std::vector<QPushButton*> buttons;
    for (const std::string& title : contents.buttonTitles) {
      // Every title gets AcceptRole, so only its position tells which button was pressed.
      buttons.push_back(box.addButton(QString::fromStdString(title), QMessageBox::AcceptRole));
    }
    if (buttons.empty()) {
      // With no titles, a single OK button is added, which answers as index 0.
      buttons.push_back(box.addButton(QMessageBox::Ok));
    }
    box.exec();
    auto pressed = std::find(buttons.begin(), buttons.end(), box.clickedButton());
    // A pressed button not found in the list counts as the first.
    int index = pressed == buttons.end() ? 0 : static_cast<int>(pressed - buttons.begin());
    // The third button gives alertFirstButtonReturn + 2, which is 1002.
    return static_cast<ModalResponse>(static_cast<int>(ModalResponse::alertFirstButtonReturn) +
                                      index);
  }
};

class QtApplicationPeer : public ApplicationPeer {
 public:
  explicit QtApplicationPeer(QApplication& application) : application_(application) {}

  void setActivationPolicy(ActivationPolicy) override {}

  void run(ApplicationEvents& events) override {
    // Whether to quit is asked when it matters, not decided up front.
    application_.setQuitOnLastWindowClosed(false);
    QObject::connect(&application_, &QGuiApplication::lastWindowClosed, &application_,
                     [&events, this] {
                       // Asked each time the last window closes; the application quits only on a
                       // true answer.
                       if (events.shouldTerminateAfterLastWindowClosed()) {
                         application_.quit();
                       }
                     });
    // File arguments are read before the loop starts and delivered after launching.
    std::vector<std::string> paths = openFilesRequest(QApplication::arguments());
    // A zero-delay timer fires once exec is running, so didFinishLaunching always comes before
    // openFiles; paths is copied into the lambda.
    QTimer::singleShot(0, &application_, [&events, paths] {
      events.didFinishLaunching();
      if (!paths.empty()) {
        events.openFiles(paths);
      }
    });
    // Blocks until the application quits.
    application_.exec();
  }

  void activateIgnoringOtherApps(bool) override {
    // The flag is ignored; every visible top-level window is asked to activate.
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window->isVisible() && window->isWindow()) {
        window->activateWindow();
      }
    }
  }

  // The file manager asked through the command line and expects no answer.
  void replyToOpenOrPrint(ApplicationDelegateReply) override {}

 private:
  // Held by reference, so the application must outlive this peer.
  QApplication& application_;
};

}  // namespace

QtToolkit::QtToolkit(QApplication& application) : application_(application) {}

// Each factory returns a new peer owning a new widget or dialog; the application peer shares the
// toolkit's QApplication.
std::unique_ptr<ViewPeer> QtToolkit::makeViewPeer() {
  return std::make_unique<QtPlainViewPeer>();
}

std::unique_ptr<TextFieldPeer> QtToolkit::makeTextFieldPeer() {
  return std::make_unique<QtTextFieldPeer>();
}

std::unique_ptr<ButtonPeer> QtToolkit::makeButtonPeer() {
  return std::make_unique<QtButtonPeer>();
}

std::unique_ptr<ProgressIndicatorPeer> QtToolkit::makeProgressIndicatorPeer() {
  return std::make_unique<QtProgressIndicatorPeer>();
}

std::unique_ptr<WindowPeer> QtToolkit::makeWindowPeer() {
  return std::make_unique<QtWindowPeer>();
}

std::unique_ptr<OpenPanelPeer> QtToolkit::makeOpenPanelPeer() {
  return std::make_unique<QtOpenPanelPeer>();
}

std::unique_ptr<AlertPeer> QtToolkit::makeAlertPeer() {
  return std::make_unique<QtAlertPeer>();
}

std::unique_ptr<ApplicationPeer> QtToolkit::makeApplicationPeer() {
  return std::make_unique<QtApplicationPeer>(application_);
}

QWidget* QtToolkit::widgetOf(View& view) {
  // Null when the view's peer is not a Qt widget peer or its widget has been deleted.
  auto* holder = dynamic_cast<WidgetHolder*>(&view.peer());
  return holder != nullptr ? holder->widget() : nullptr;
}

// Collects, after the program name, arguments that do not start with '-', and every argument after
// the first "--". prog -v a.txt -- -b.txt gives a.txt and -b.txt, and a later "--" is itself a
// path.
std::vector<std::string> openFilesRequest(const QStringList& arguments) {
  std::vector<std::string> paths;
  bool optionsEnded = false;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (!optionsEnded && argument == QLatin1String("--")) {
      optionsEnded = true;
    } else if (optionsEnded || !argument.startsWith(QLatin1Char('-'))) {
      // Encoded with the local file-name encoding, as the open dialog does.
      paths.push_back(QFile::encodeName(argument).toStdString());
    }
  }
  return paths;
}

}  // namespace pairwell::toolkit::qt
