/*
 * Runs the library window, a stack of three pages: the grid, a notice for an empty library, and
 * the large view of a single Live Photo. Together with the thumbnail loader, the grid model and
 * the grid view, it forwards what the user does to a LibraryViewController. In turn, the
 * controller calls back in to list items, select rows, switch pages, show status and export
 * progress, and open dialogs, which never block and report answers through callbacks. Movies play
 * through one MotionPlayer: playing_ holds the row being played and playingOnHover_ records
 * whether a hover started it. prepareTimer_ readies the current row's movie shortly after the
 * current row settles. The controller is started only after everything is built and connected, and
 * is destroyed before the widgets.
 */
#include "ui/qt/library_window.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "base/error.h"
#include "library/store/catalogue.h"
#include "platform/desktop/open_with.h"
#include "thumbnails/thumbnail_loader.h"
#include "ui/qt/choice_dialog.h"
#include "ui/qt/export_progress_bar.h"
#include "ui/qt/files_mime_data.h"
#include "ui/qt/large_photo_view.h"
#include "ui/qt/library_grid_model.h"
#include "ui/qt/library_grid_view.h"
#include "ui/qt/window_placement.h"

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
      exportFolder_(QDir::homePath()),
      controller_(std::make_shared<LibraryViewController>(*this, services)) {
  setWindowTitle(qt("照片"));
  setObjectName(QStringLiteral("libraryWindow"));
  setMinimumSize(400, 300);
  placeWindow(*this, QStringLiteral("library"), QSize(960, 680));
  // buildPages must run before connectGrid: setModel gives the grid the selection model whose
  // currentChanged connectGrid listens to.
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
      // A movie already playing is never interrupted by readying another one.
      player_->prepare(model_->videoPath(current.row()), Sound::on);
    }
  });
  // Any calls the controller makes back into the window from here on find it complete.
  controller_->start();
}

LibraryWindow::~LibraryWindow() {
  // Playback stops before the notifier and controller are torn down.
  player_->stop();
  // Not a moment on a descriptor closed with the controller.
  delete fileEvents_;
  // The controller goes first: it waits for its work on the pool, which may still use the view.
  controller_.reset();
}

void LibraryWindow::buildPages() {
  grid_->setObjectName(QStringLiteral("libraryGrid"));
  large_->setObjectName(QStringLiteral("largePhoto"));
  empty_->setObjectName(QStringLiteral("emptyLibrary"));
  status_->setObjectName(QStringLiteral("libraryStatus"));
  // The grid has no selection model before this call.
  grid_->setModel(model_);
  grid_->setContextMenuPolicy(Qt::CustomContextMenu);
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setWordWrap(true);
  // Library text is never read as rich text.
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
  // The empty notice shows until showLivePhotos lists at least one row.
  pages_->setCurrentWidget(empty_);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The pages take all the spare height, with export progress (hidden until an export runs) and
  // the status line below them.
  column->addWidget(pages_, 1);
  column->addWidget(exportProgress_);
  column->addWidget(status_);
}

void LibraryWindow::buildActions() {
  // Showing in a folder and trashing are only in the context menus. The large view's and grid's
  // own trash signals call the controller directly.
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
  // Added to the window itself with this context, these shortcuts fire whenever focus is on one of
  // its children, whichever page shows.
  exportAction_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(exportAction_, &QAction::triggered, this,
          [this] { controller_->exportLivePhotos(selectedRows()); });
  // The copy action has no text and appears in no menu; only its shortcut uses it.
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
  // With nothing selected the clipboard is left as it was.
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
      // play() clears this flag, so it is set afterwards; only a movie started by hovering stops
      // when the pointer leaves the badge.
      playingOnHover_ = true;
    } else if (playingOnHover_) {
      stopPlaying();
    }
  });
  connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { prepareTimer_->start(kPrepareDelayMs); });
  connect(grid_, &LibraryGridView::viewMoved, this, [this] {
    auto [first, last] = grid_->rowsInView();
    // The grid's row range is narrowed to int for the model.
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
  // Holding plays with sound for as long as the hold lasts.
  connect(large_, &LargePhotoView::holdEnded, this, &LibraryWindow::stopPlaying);
  connect(large_, &LargePhotoView::trashRequested, this,
          [this] { controller_->askToTrash(selectedRows()); });
  connect(large_, &LargePhotoView::detailsRequested, this,
          [this] { controller_->toggleDetails(); });
  large_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(large_, &LargePhotoView::customContextMenuRequested, this,
          [this](QPoint where) { showMenuAt(large_->mapToGlobal(where)); });
}

void LibraryWindow::connectPlayer() {
  connect(player_, &MotionPlayer::frameReady, this, [this](const QImage& frame) {
    // A frame arriving after its row was removed from the model has nowhere to go.
    if (!playing_.isValid()) {
      return;
    }
    // Frames go to whichever page shows, so a movie started in one page keeps playing in the
    // other.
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
    // Once playback ends, the current row's movie is readied again right away, so the next play
    // starts quickly.
    prepareCurrentSoon();
  });
  connect(player_, &MotionPlayer::failed, this, [this] { controller_->movieFailed(); });
}

void LibraryWindow::bringToFront() {
  // A minimised window is restored, and any other state (maximised, full screen) is kept.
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
    // A first current row with NoUpdate, so Space and the arrows have a start while nothing is
    // selected.
    grid_->selectionModel()->setCurrentIndex(model_->index(0, 0), QItemSelectionModel::NoUpdate);
  }
  if (!showsLarge()) {
    // Focus goes to the grid or the empty notice; the large view keeps its own.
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
  // `current` becomes the current row even when it is not among `rows`. The current row is set
  // before the selection, and ClearAndSelect then replaces whatever was selected.
  QModelIndex first = model_->index(static_cast<int>(current), 0);
  grid_->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
  grid_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  grid_->scrollTo(first, QAbstractItemView::PositionAtCenter);
}

void LibraryWindow::showLarge(std::size_t row, const LargeCaption& caption) {
  QModelIndex index = model_->index(static_cast<int>(row), 0);
  // The shown Live Photo becomes the only selected row, so trash, export and copy act on it alone.
  grid_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  large_->showPhoto(model_->photoPath(index.row()),
                    index.data(LibraryGridModel::thumbnailRole).value<QImage>(), caption);
  pages_->setCurrentWidget(large_);
  large_->setFocus();
}

void LibraryWindow::showDetails(const std::optional<std::vector<DetailLine>>& lines) {
  large_->showDetails(lines);
}

void LibraryWindow::showGrid() {
  pages_->setCurrentWidget(model_->rowCount() == 0 ? static_cast<QWidget*>(empty_) : grid_);
  // The large view may have moved the current row, so the grid scrolls just enough to show it
  // again.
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
  // The controller is told before the player starts.
  controller_->moviePlaying();
  playing_ = index;
  playingOnHover_ = false;
  player_->play(model_->videoPath(index.row()), sound);
}

void LibraryWindow::prepareCurrentSoon() {
  // A zero timeout runs the preparation once control returns to the event loop, and replaces a
  // pending 200 ms delay.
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
  // An empty button title gives the standard OK button.
  if (alert.buttonTitle.empty()) {
    box->addButton(QMessageBox::Ok);
  } else {
    box->addButton(qt(alert.buttonTitle), QMessageBox::AcceptRole);
  }
  box->setWindowModality(Qt::WindowModal);
  box->setAttribute(Qt::WA_DeleteOnClose);
  // open() returns at once; the box is window-modal and deletes itself when closed.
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
  // Return confirms and Escape cancels. Only a click on the move button, or Return on it, runs
  // `confirmed`.
  box->setDefaultButton(move);
  box->setEscapeButton(cancel);
  box->setWindowModality(Qt::WindowModal);
  connect(box, &QMessageBox::finished, this, [box, move, confirmed = std::move(confirmed)] {
    // deleteLater defers the deletion, so clickedButton can still be read below.
    box->deleteLater();
    if (box->clickedButton() == move) {
      confirmed();
    }
  });
  box->open();
}

void LibraryWindow::askForFolder(const std::string& title,
                                 std::function<void(FileLocation)> chosen) {
  // The dialog opens where the last chosen folder was, the home folder at first.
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
      // The chosen folder is kept for the next dialog, and is passed on as a file name encoded for
      // the local file system.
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
      // Only an accepted dialog reports its choice; a rejected one calls nothing.
      chosen(dialog->chosen());
    }
  });
  dialog->open();
}

void LibraryWindow::showExportProgress(const std::optional<ExportShown>& shown) {
  if (shown) {
    exportProgress_->showProgress(*shown);
  }
  // An empty optional hides the bar, keeping its last progress.
  exportProgress_->setVisible(shown.has_value());
}

void LibraryWindow::tellWhenReadable(int descriptor) {
  // Any earlier notifier is dropped first, so at most one descriptor is watched. A negative
  // descriptor stops watching altogether.
  delete fileEvents_;
  fileEvents_ = nullptr;
  if (descriptor < 0) {
    return;
  }
  fileEvents_ = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
  connect(fileEvents_, &QSocketNotifier::activated, this, [this] { controller_->filesChanged(); });
}

std::vector<std::size_t> LibraryWindow::selectedRows() const {
  std::vector<std::size_t> rows;
  for (const QModelIndex& index : grid_->selectionModel()->selectedIndexes()) {
    rows.push_back(static_cast<std::size_t>(index.row()));
  }
  // Rows come back sorted ascending, whatever order the selection model lists them in.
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
    // Right-clicking an unselected square selects it alone, while a click inside the selection
    // keeps the whole selection for the menu.
    grid_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  }
  showMenuAt(grid_->viewport()->mapToGlobal(where));
}

void LibraryWindow::showMenuAt(QPoint global) {
  QMenu menu(this);
  menu.addAction(showInFolderAction_);
  addOpenWithMenu(menu);
  menu.addAction(exportAction_);
  menu.addAction(trashAction_);
  // exec blocks until the menu closes, so the menu can live on the stack.
  menu.exec(global);
}

void LibraryWindow::addOpenWithMenu(QMenu& menu) {
  std::vector<FileLocation> files = controller_->filesOf(selectedRows());
  QMenu* openWith = menu.addMenu(qt("打开方式…"));
  openWith->setObjectName(QStringLiteral("openWithMenu"));
  if (files.empty()) {
    openWith->setEnabled(false);
    return;
  }
  // The stills and the movies, each with the applications for its own type.
  std::vector<FileLocation> stills;
  std::vector<FileLocation> movies;
  // filesOf's list is taken as still and movie in turn, still first. For example, two rows give
  // four files: 0 and 2 are stills, 1 and 3 are movies.
  for (std::size_t i = 0; i < files.size(); ++i) {
    (i % 2 == 0 ? stills : movies).push_back(files[i]);
  }
  // The program's own desktop entry and executable name are passed along with each lookup.
  desktop::ThisProgram program{
      QGuiApplication::desktopFileName().toStdString() + ".desktop",
      QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString()};
  bool offered = false;
  for (const auto& [heading, half] : {std::pair{"照片", &stills}, std::pair{"视频", &movies}}) {
    // Applications are looked up for the first file of each half only, and are then offered for
    // all of that half.
    std::vector<desktop::Application> applications =
        desktop::applicationsFor(half->front(), program);
    if (applications.empty()) {
      continue;
    }
    openWith->addSection(qt(heading));
    for (const desktop::Application& application : applications) {
      QAction* action = openWith->addAction(qt(application.name));
      action->setData(qt(application.id));
      // Each action keeps its own copy of the files it opens, taken when the menu is built.
      connect(action, &QAction::triggered, this, [this, application, files = *half] {
        if (desktop::openWith(application.id, files) == desktop::Started::no) {
          showInformation("无法用" + inQuotes(application.name) + "打开。");
        }
      });
    }
    offered = true;
  }
  if (!offered) {
    // A disabled entry says so when neither half has any application.
    openWith->addAction(qt("没有可打开的应用程序"))->setEnabled(false);
  }
}

void LibraryWindow::closeEvent(QCloseEvent* event) {
  // Full screen was for one look: the window opens next time as it was before.
  setWindowState(windowState() & ~Qt::WindowFullScreen);
  rememberPlacement(*this, QStringLiteral("library"));
  stopPlaying();
  // An export nobody sees any more stops, and takes back what it wrote.
  controller_->cancelExport();
  for (QDialog* dialog : findChildren<QDialog*>(QString(), Qt::FindDirectChildrenOnly)) {
    // Rejecting open dialogs runs their finished handlers with a rejected result, so none of their
    // callbacks acts after the window has closed.
    dialog->reject();
  }
  event->accept();
  emit closed();
}

}  // namespace pairwell
