#include "ui/qt/library_window.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "library/store/catalogue.h"
#include "thumbnails/thumbnail_loader.h"
#include "ui/qt/choice_dialog.h"
#include "ui/qt/export_progress_bar.h"
#include "ui/qt/files_mime_data.h"
#include "ui/qt/large_photo_view.h"
#include "ui/qt/library_grid_model.h"
#include "ui/qt/library_grid_view.h"

namespace pairwell {
namespace {

// How long the current Live Photo stays current before its movie is readied.
// Opening a movie holds the event loop for tens of milliseconds: while the arrow keys move on it
// waits until they come to rest on a Live Photo, rather than opening every movie passed over.
constexpr int kPrepareDelayMs = 200;

// Enough decoded thumbnails for a few screens of the largest grid.
constexpr std::size_t kThumbnailMemory = 64 * 1024 * 1024;

QString qt(const char* utf8) {
  return QString::fromUtf8(utf8);
}

QString qt(const std::string& utf8) {
  return QString::fromStdString(utf8);
}

QString qtPath(const FileLocation& path) {
  return QString::fromLocal8Bit(QByteArray::fromStdString(path.native()));
}

}  // namespace

LibraryWindow::LibraryWindow(const LibraryWindowServices& services, QWidget* parent)
    : QWidget(parent, Qt::Window),
      library_(services.library),
      loader_(std::make_unique<thumbnails::ThumbnailLoader>(
          services.workers, services.mainQueue, thumbnails::ThumbnailCache::user(),
          thumbnails::thumbnailSizeFor(static_cast<int>(160 * devicePixelRatio())),
          kThumbnailMemory)),
      model_(new LibraryGridModel(services.library, *loader_, this)),
      grid_(new LibraryGridView(this)),
      large_(new LargePhotoView(services.workers, services.mainQueue, this)),
      empty_(new QLabel(
          qt("图库里还没有实况照片。把实况 ZIP、文件夹，或 JPG＋MOV 拖到 Pairwell 窗口即可导入。"),
          this)),
      status_(new QLabel(this)),
      exportProgress_(new ExportProgressBar(this)),
      pages_(new QStackedWidget(this)),
      player_(new MotionPlayer(this)),
      prepareTimer_(new QTimer(this)),
      watcher_(new QFileSystemWatcher(this)),
      exportFolder_(QDir::homePath()),
      controller_(std::make_shared<LibraryViewController>(*this, services)) {
  setWindowTitle(qt("照片"));
  setObjectName(QStringLiteral("libraryWindow"));
  resize(960, 680);
  buildPages();
  buildActions();
  connectGrid();
  connectLargeView();
  connectPlayer();
  // The first Space after the window opens is as quick as any: the player, its decoder and the
  // sound output are made, and the current movie's first frame decoded, before it is asked for.
  prepareTimer_->setSingleShot(true);
  connect(prepareTimer_, &QTimer::timeout, this, [this] {
    QModelIndex current = grid_->currentIndex();
    if (current.isValid() && !player_->isPlaying()) {
      player_->prepare(model_->videoPath(current.row()), Sound::on);
    }
  });
  connect(watcher_, &QFileSystemWatcher::directoryChanged, this,
          &LibraryWindow::fileOrFolderChanged);
  connect(watcher_, &QFileSystemWatcher::fileChanged, this, &LibraryWindow::fileOrFolderChanged);
  controller_->start();
}

LibraryWindow::~LibraryWindow() {
  player_->stop();
  // The controller goes first: it waits for its work on the pool, which may still use the view.
  controller_.reset();
}

void LibraryWindow::buildPages() {
  grid_->setObjectName(QStringLiteral("libraryGrid"));
  large_->setObjectName(QStringLiteral("largePhoto"));
  empty_->setObjectName(QStringLiteral("emptyLibrary"));
  status_->setObjectName(QStringLiteral("libraryStatus"));
  grid_->setModel(model_);
  grid_->setContextMenuPolicy(Qt::CustomContextMenu);
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setWordWrap(true);
  empty_->setTextFormat(Qt::PlainText);
  empty_->setMargin(40);
  status_->setTextFormat(Qt::PlainText);
  status_->setContentsMargins(12, 4, 12, 6);
  exportProgress_->setObjectName(QStringLiteral("exportProgress"));
  exportProgress_->hide();
  connect(exportProgress_, &ExportProgressBar::cancelRequested, this,
          [this] { controller_->cancelExport(); });
  pages_->addWidget(grid_);
  pages_->addWidget(empty_);
  pages_->addWidget(large_);
  pages_->setCurrentWidget(empty_);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(pages_, 1);
  column->addWidget(exportProgress_);
  column->addWidget(status_);
}

void LibraryWindow::buildActions() {
  showInFolderAction_ = new QAction(qt("在文件夹中显示"), this);
  showInFolderAction_->setObjectName(QStringLiteral("showInFolderAction"));
  connect(showInFolderAction_, &QAction::triggered, this,
          [this] { controller_->showInFolder(selectedRows()); });
  trashAction_ = new QAction(qt("移到废纸篓"), this);
  trashAction_->setObjectName(QStringLiteral("trashAction"));
  connect(trashAction_, &QAction::triggered, this,
          [this] { controller_->askToTrash(selectedRows()); });
  // Ctrl+E and Ctrl+C work in the grid and in the large view alike.
  exportAction_ = new QAction(qt("导出…"), this);
  exportAction_->setObjectName(QStringLiteral("exportAction"));
  exportAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  exportAction_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(exportAction_, &QAction::triggered, this,
          [this] { controller_->exportLivePhotos(selectedRows()); });
  copyAction_ = new QAction(this);
  copyAction_->setObjectName(QStringLiteral("copyAction"));
  copyAction_->setShortcut(QKeySequence::Copy);
  copyAction_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(copyAction_, &QAction::triggered, this, &LibraryWindow::copyToClipboard);
  addAction(exportAction_);
  addAction(copyAction_);
}

void LibraryWindow::copyToClipboard() {
  std::vector<FileLocation> files = controller_->filesOf(selectedRows());
  if (!files.empty()) {
    QGuiApplication::clipboard()->setMimeData(filesMimeData(files, FilesHandedOver::clipboard));
  }
}

void LibraryWindow::connectGrid() {
  connect(grid_, &LibraryGridView::activated, this, [this](const QModelIndex& index) {
    if (index.isValid()) {
      controller_->openLarge(static_cast<std::size_t>(index.row()));
    }
  });
  connect(grid_, &LibraryGridView::playRequested, this,
          [this](const QModelIndex& index) { play(index, Sound::on); });
  connect(grid_, &LibraryGridView::trashRequested, this,
          [this] { controller_->askToTrash(selectedRows()); });
  connect(grid_, &LibraryGridView::customContextMenuRequested, this,
          &LibraryWindow::showContextMenu);
  connect(grid_, &LibraryGridView::badgeHovered, this, [this](const QModelIndex& index) {
    if (index.isValid()) {
      play(index, Sound::muted);
      playingOnHover_ = true;
    } else if (playingOnHover_) {
      stopPlaying();
    }
  });
  connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { prepareTimer_->start(kPrepareDelayMs); });
  connect(grid_, &LibraryGridView::viewMoved, this, [this] {
    auto [first, last] = grid_->rowsInView();
    model_->setRowsShown(static_cast<int>(first), static_cast<int>(last));
  });
}

void LibraryWindow::connectLargeView() {
  connect(large_, &LargePhotoView::neighbourRequested, this,
          [this](int step) { controller_->showNeighbour(step); });
  connect(large_, &LargePhotoView::backRequested, this, [this] { controller_->backToGrid(); });
  connect(large_, &LargePhotoView::playRequested, this,
          [this] { play(grid_->currentIndex(), Sound::on); });
  connect(large_, &LargePhotoView::holdStarted, this,
          [this] { play(grid_->currentIndex(), Sound::on); });
  connect(large_, &LargePhotoView::holdEnded, this, &LibraryWindow::stopPlaying);
  connect(large_, &LargePhotoView::trashRequested, this,
          [this] { controller_->askToTrash(selectedRows()); });
}

void LibraryWindow::connectPlayer() {
  connect(player_, &MotionPlayer::frameReady, this, [this](const QImage& frame) {
    if (!playing_.isValid()) {
      return;
    }
    if (showsLarge()) {
      large_->showFrame(frame);
    } else {
      grid_->showFrame(playing_.row(), frame);
    }
  });
  connect(player_, &MotionPlayer::ended, this, [this] {
    if (playing_.isValid()) {
      grid_->showFrame(playing_.row(), QImage());
    }
    large_->showFrame(QImage());
    playing_ = QPersistentModelIndex();
    playingOnHover_ = false;
    prepareCurrentSoon();
  });
  connect(player_, &MotionPlayer::failed, this, [this] { controller_->movieFailed(); });
}

void LibraryWindow::bringToFront() {
  setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  show();
  raise();
  activateWindow();
}

bool LibraryWindow::showsLarge() const {
  return pages_->currentWidget() == large_;
}

void LibraryWindow::selectPhotos(const std::vector<std::string>& photos) {
  controller_->selectPhotos(photos);
}

void LibraryWindow::showLivePhotos(std::vector<photos::LibraryItem> items) {
  model_->setItems(std::move(items));
  bool empty = model_->rowCount() == 0;
  if (empty) {
    pages_->setCurrentWidget(empty_);
  } else if (pages_->currentWidget() == empty_) {
    pages_->setCurrentWidget(grid_);
  }
  if (!grid_->currentIndex().isValid() && !empty) {
    grid_->selectionModel()->setCurrentIndex(model_->index(0, 0), QItemSelectionModel::NoUpdate);
  }
  if (!showsLarge()) {
    pages_->currentWidget()->setFocus();
  }
  prepareCurrentSoon();
  emit listed();
}

void LibraryWindow::select(const std::vector<std::size_t>& rows, std::size_t current) {
  QItemSelection selection;
  for (std::size_t row : rows) {
    QModelIndex index = model_->index(static_cast<int>(row), 0);
    selection.select(index, index);
  }
  QModelIndex first = model_->index(static_cast<int>(current), 0);
  grid_->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
  grid_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  grid_->scrollTo(first, QAbstractItemView::PositionAtCenter);
}

void LibraryWindow::showLarge(std::size_t row, const std::string& caption) {
  QModelIndex index = model_->index(static_cast<int>(row), 0);
  grid_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  large_->showPhoto(model_->photoPath(index.row()),
                    index.data(LibraryGridModel::thumbnailRole).value<QImage>(), qt(caption));
  pages_->setCurrentWidget(large_);
  large_->setFocus();
}

void LibraryWindow::showGrid() {
  pages_->setCurrentWidget(model_->rowCount() == 0 ? static_cast<QWidget*>(empty_) : grid_);
  grid_->scrollTo(grid_->currentIndex());
  pages_->currentWidget()->setFocus();
}

void LibraryWindow::play(const QModelIndex& index, Sound sound) {
  if (!index.isValid()) {
    return;
  }
  // Space again while it plays ends it.
  if (player_->isPlaying() && QModelIndex(playing_) == index && !playingOnHover_ &&
      sound == Sound::on) {
    stopPlaying();
    return;
  }
  stopPlaying();
  controller_->moviePlaying();
  playing_ = index;
  playingOnHover_ = false;
  player_->play(model_->videoPath(index.row()), sound);
}

void LibraryWindow::prepareCurrentSoon() {
  prepareTimer_->start(0);
}

void LibraryWindow::stopPlaying() {
  player_->stop();
}

void LibraryWindow::setStatusText(const std::string& text) {
  status_->setText(qt(text));
}

void LibraryWindow::showAlert(const AlertContents& alert) {
  auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), qt(alert.messageText),
                              QMessageBox::NoButton, this);
  box->setObjectName(QStringLiteral("libraryAlert"));
  box->setTextFormat(Qt::PlainText);
  box->setInformativeText(qt(alert.informativeText));
  if (alert.buttonTitle.empty()) {
    box->addButton(QMessageBox::Ok);
  } else {
    box->addButton(qt(alert.buttonTitle), QMessageBox::AcceptRole);
  }
  box->setWindowModality(Qt::WindowModal);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

void LibraryWindow::showInformation(const std::string& text) {
  auto* box =
      new QMessageBox(QMessageBox::Information, windowTitle(), qt(text), QMessageBox::Ok, this);
  box->setObjectName(QStringLiteral("libraryInformation"));
  box->setTextFormat(Qt::PlainText);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

void LibraryWindow::askToTrash(const std::string& question, std::function<void()> confirmed) {
  auto* box = new QMessageBox(QMessageBox::Question, windowTitle(), qt(question),
                              QMessageBox::NoButton, this);
  box->setObjectName(QStringLiteral("trashQuestion"));
  box->setTextFormat(Qt::PlainText);
  QPushButton* move = box->addButton(qt("移到废纸篓"), QMessageBox::AcceptRole);
  QPushButton* cancel = box->addButton(qt("取消"), QMessageBox::RejectRole);
  box->setDefaultButton(move);
  box->setEscapeButton(cancel);
  box->setWindowModality(Qt::WindowModal);
  connect(box, &QMessageBox::finished, this, [box, move, confirmed = std::move(confirmed)] {
    box->deleteLater();
    if (box->clickedButton() == move) {
      confirmed();
    }
  });
  box->open();
}

void LibraryWindow::askForFolder(const std::string& title,
                                 std::function<void(FileLocation)> chosen) {
  auto* dialog = new QFileDialog(this, qt(title), exportFolder_);
  dialog->setObjectName(QStringLiteral("exportFolderDialog"));
  // Qt's own dialog, in Chinese whatever the desktop, as the import window's.
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setLabelText(QFileDialog::Accept, qt("选择"));
  dialog->setWindowModality(Qt::WindowModal);
  connect(dialog, &QDialog::finished, this, [this, dialog, chosen = std::move(chosen)](int result) {
    // Deleted once control is back in the event loop, never inside its own signal.
    dialog->deleteLater();
    QStringList folders = dialog->selectedFiles();
    if (result == QDialog::Accepted && !folders.isEmpty()) {
      exportFolder_ = folders.front();
      chosen(FileLocation(QFile::encodeName(folders.front()).toStdString()));
    }
  });
  dialog->open();
}

void LibraryWindow::askForChoice(const ChoiceQuestion& question,
                                 std::function<void(std::size_t)> chosen) {
  auto* dialog = new ChoiceDialog(question, this);
  dialog->setObjectName(QStringLiteral("choiceDialog"));
  dialog->setWindowModality(Qt::WindowModal);
  connect(dialog, &QDialog::finished, this, [dialog, chosen = std::move(chosen)](int result) {
    dialog->deleteLater();
    if (result == QDialog::Accepted) {
      chosen(dialog->chosen());
    }
  });
  dialog->open();
}

void LibraryWindow::showExportProgress(const std::optional<ExportShown>& shown) {
  if (shown) {
    exportProgress_->showProgress(*shown);
  }
  exportProgress_->setVisible(shown.has_value());
}

void LibraryWindow::watch(const std::vector<FileLocation>& paths) {
  QSet<QString> wanted;
  for (const FileLocation& path : paths) {
    wanted.insert(qtPath(path));
  }
  QStringList watchedList = watcher_->files() + watcher_->directories();
  QSet<QString> watched(watchedList.begin(), watchedList.end());
  QStringList gone;
  for (const QString& path : watched) {
    if (!wanted.contains(path)) {
      gone << path;
    }
  }
  if (!gone.isEmpty()) {
    watcher_->removePaths(gone);
  }
  QStringList added;
  for (const QString& path : wanted) {
    if (!watched.contains(path)) {
      added << path;
    }
  }
  if (!added.isEmpty()) {
    watcher_->addPaths(added);
  }
}

void LibraryWindow::fileOrFolderChanged(const QString& path) {
  controller_->pathChanged(FileLocation(path.toLocal8Bit().toStdString()));
}

std::vector<std::size_t> LibraryWindow::selectedRows() const {
  std::vector<std::size_t> rows;
  for (const QModelIndex& index : grid_->selectionModel()->selectedIndexes()) {
    rows.push_back(static_cast<std::size_t>(index.row()));
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

void LibraryWindow::showContextMenu(QPoint where) {
  QModelIndex index = grid_->indexAt(where);
  if (!index.isValid()) {
    // The keyboard's menu key asks at no square in particular: the menu is the current one's.
    index = grid_->currentIndex();
    if (!index.isValid()) {
      return;
    }
    where = grid_->visualRect(index).center();
  }
  if (!grid_->selectionModel()->isSelected(index)) {
    grid_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  }
  QMenu menu(this);
  menu.addAction(showInFolderAction_);
  menu.addAction(exportAction_);
  menu.addAction(trashAction_);
  menu.exec(grid_->viewport()->mapToGlobal(where));
}

void LibraryWindow::closeEvent(QCloseEvent* event) {
  stopPlaying();
  // An export nobody sees any more stops, and takes back what it wrote.
  controller_->cancelExport();
  for (QDialog* dialog : findChildren<QDialog*>(QString(), Qt::FindDirectChildrenOnly)) {
    dialog->reject();
  }
  event->accept();
  emit closed();
}

}  // namespace pairwell
