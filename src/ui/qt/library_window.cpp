#include "ui/qt/library_window.h"

#include <sys/stat.h>

#include <unordered_map>

#include <QAction>
#include <QCloseEvent>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "base/error.h"
#include "library/store/catalogue.h"
#include "library/store/catalogue_reader.h"
#include "library/store/library_opening.h"
#include "library/store/live_photo_trash.h"
#include "thumbnails/thumbnail_loader.h"
#include "ui/library_grid_layout.h"
#include "ui/qt/large_photo_view.h"
#include "ui/qt/library_grid_model.h"
#include "ui/qt/library_grid_view.h"

namespace pairwell {
namespace {

// Enough decoded thumbnails for a few screens of the largest grid.
constexpr std::size_t kThumbnailMemory = 64 * 1024 * 1024;
// Changes to the catalogue come in bursts (a transaction writes the log several times).
constexpr int kChangeSettling = 100;
// Enough Live Photos for the first screen of the largest window.
constexpr std::size_t kFirstScreenItems = 600;
// How long the first screen's thumbnails have the workers to themselves before the whole
// catalogue is read.
constexpr int kWholeListingDelay = 150;
// How many Live Photos of a day in view tell which folders to watch (a day's are mostly in one).
constexpr std::size_t kMostItemsChecked = 256;
// How long the view rests before the day folders in view are watched.
constexpr int kScrollSettling = 300;
// How long after the first screen the library is mended.
constexpr int kMendDelay = 500;

QString qt(const char* utf8) {
  return QString::fromUtf8(utf8);
}

QString qtPath(const FileLocation& path) {
  return QString::fromLocal8Bit(QByteArray::fromStdString(path.native()));
}

bool isThere(const FileLocation& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

}  // namespace

LibraryWindow::LibraryWindow(const LibraryWindowServices& services, QWidget* parent)
    : QWidget(parent, Qt::Window),
      services_(services),
      loader_(std::make_unique<thumbnails::ThumbnailLoader>(
          services.workers, thumbnails::ThumbnailCache::user(),
          thumbnails::thumbnailSizeFor(static_cast<int>(160 * devicePixelRatio())),
          kThumbnailMemory)),
      model_(new LibraryGridModel(services.library, *loader_, this)),
      grid_(new LibraryGridView(this)),
      large_(new LargePhotoView(services.workers, this)),
      empty_(new QLabel(
          qt("图库里还没有实况照片。把实况 ZIP、文件夹，或 JPG＋MOV 拖到 Pairwell 窗口即可导入。"),
          this)),
      status_(new QLabel(this)),
      pages_(new QStackedWidget(this)),
      player_(new MotionPlayer(this)),
      watcher_(new QFileSystemWatcher(this)),
      tasks_(services.workers) {
  setWindowTitle(qt("照片"));
  setObjectName(QStringLiteral("libraryWindow"));
  grid_->setObjectName(QStringLiteral("libraryGrid"));
  large_->setObjectName(QStringLiteral("largePhoto"));
  empty_->setObjectName(QStringLiteral("emptyLibrary"));
  status_->setObjectName(QStringLiteral("libraryStatus"));
  resize(960, 680);

  grid_->setModel(model_);
  grid_->setThumbnailLoader(loader_.get());
  grid_->setContextMenuPolicy(Qt::CustomContextMenu);
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setWordWrap(true);
  empty_->setTextFormat(Qt::PlainText);
  empty_->setMargin(40);
  status_->setTextFormat(Qt::PlainText);
  status_->setContentsMargins(12, 4, 12, 6);
  pages_->addWidget(grid_);
  pages_->addWidget(empty_);
  pages_->addWidget(large_);
  pages_->setCurrentWidget(empty_);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(pages_, 1);
  column->addWidget(status_);

  showInFolderAction_ = new QAction(qt("在文件夹中显示"), this);
  showInFolderAction_->setObjectName(QStringLiteral("showInFolderAction"));
  connect(showInFolderAction_, &QAction::triggered, this, &LibraryWindow::showSelectionInFolder);
  trashAction_ = new QAction(qt("移到废纸篓"), this);
  trashAction_->setObjectName(QStringLiteral("trashAction"));
  connect(trashAction_, &QAction::triggered, this, &LibraryWindow::askToTrash);
  connect(grid_, &LibraryGridView::activated, this, &LibraryWindow::openLarge);
  connect(grid_, &LibraryGridView::playRequested, this,
          [this](const QModelIndex& index) { play(index, Sound::on); });
  connect(grid_, &LibraryGridView::trashRequested, this, &LibraryWindow::askToTrash);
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
  connect(large_, &LargePhotoView::neighbourRequested, this, &LibraryWindow::showNeighbour);
  connect(large_, &LargePhotoView::backRequested, this, &LibraryWindow::backToGrid);
  connect(large_, &LargePhotoView::playRequested, this,
          [this] { play(grid_->currentIndex(), Sound::on); });
  connect(large_, &LargePhotoView::holdStarted, this,
          [this] { play(grid_->currentIndex(), Sound::on); });
  connect(large_, &LargePhotoView::holdEnded, this, &LibraryWindow::stopPlaying);
  connect(large_, &LargePhotoView::trashRequested, this, &LibraryWindow::askToTrash);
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
  });
  connect(player_, &MotionPlayer::failed, this,
          [this] { setStatus(qt("无法播放这张实况照片的视频。")); });

  watchAfterScrolling_.setSingleShot(true);
  watchAfterScrolling_.setInterval(kScrollSettling);
  connect(&watchAfterScrolling_, &QTimer::timeout, this, &LibraryWindow::watch);
  connect(grid_->verticalScrollBar(), &QScrollBar::valueChanged, this,
          [this] { watchAfterScrolling_.start(); });
  changeCheck_.setSingleShot(true);
  changeCheck_.setInterval(kChangeSettling);
  connect(&changeCheck_, &QTimer::timeout, this, [this] {
    watch();
    checkForChanges();
  });
  // A long import writes the log again and again: the first change starts the clock, and the
  // ones that follow within it are read with it.
  auto noticeChange = [this] {
    if (!changeCheck_.isActive()) {
      changeCheck_.start();
    }
  };
  connect(watcher_, &QFileSystemWatcher::directoryChanged, this,
          [this, noticeChange](const QString& path) {
            FileLocation folder(path.toLocal8Bit().toStdString());
            // A day folder, or the catalogue's folder (a catalogue made or replaced), or a folder
            // above a library that is not there yet.
            if (folder.parent_path() == services_.library &&
                folder != photos::Catalogue::folderIn(services_.library)) {
              checkDayFolder(folder.filename().native());
            } else {
              noticeChange();
            }
          });
  connect(watcher_, &QFileSystemWatcher::fileChanged, this, noticeChange);
  watch();

  // What the catalogue lists shows at once; mending what a crash left follows (mendLibrary).
  reload();
}

void LibraryWindow::mendLibrary() {
  if (isThere(services_.library)) {
    FileLocation library = services_.library;
    std::shared_ptr<Cancellation> closing = closing_;
    tasks_.run([this, library, closing] {
      try {
        photos::openLibrary(library, [closing] { return closing->requested(); });
      } catch (const std::exception&) {
        // A library that cannot be mended now (read-only, busy) is still shown as listed.
        return;
      }
      QMetaObject::invokeMethod(
          this, [this] { checkForChanges(); }, Qt::QueuedConnection);
    });
  }
}

LibraryWindow::~LibraryWindow() {
  closing_->request();
  player_->stop();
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

void LibraryWindow::setStatus(const QString& text) {
  status_->setText(text);
}

void LibraryWindow::watch() {
  FileLocation hidden = services_.library / ".pairwell";
  QSet<QString> paths;
  if (isThere(hidden)) {
    // The folder tells of a catalogue made or replaced; its log and file of each commit.
    paths << qtPath(hidden);
    for (const char* name : {"catalogue.sqlite", "catalogue.sqlite-wal"}) {
      if (isThere(hidden / name)) {
        paths << qtPath(hidden / name);
      }
    }
  } else {
    // No library yet: the nearest folder that is there tells when it comes.
    FileLocation nearest = services_.library;
    while (!isThere(nearest) && nearest.has_relative_path()) {
      nearest = nearest.parent_path();
    }
    paths << qtPath(nearest);
  }
  // The day folders in view tell of Live Photos removed by other programs, which the catalogue
  // does not know of until the library is mended. Watching every day folder of a large library
  // would cost the first screen and the scrolling dearly; the others are checked at the next
  // opening.
  const LibraryGridLayout& layout = grid_->layout();
  int top = grid_->verticalScrollBar()->value();
  auto [firstDay, lastDay] = layout.sectionsBetween(top, top + grid_->viewport()->height());
  for (std::size_t section = firstDay; section < lastDay; ++section) {
    for (std::size_t item = layout.firstItemOf(section);
         item < model_->items().size() && layout.sectionOf(item) == section &&
         item < layout.firstItemOf(section) + kMostItemsChecked;
         ++item) {
      paths << qtPath(services_.library / model_->items()[item].folder);
    }
  }
  QStringList watchedList = watcher_->files() + watcher_->directories();
  QSet<QString> watched(watchedList.begin(), watchedList.end());
  QStringList gone;
  for (const QString& path : watched) {
    if (!paths.contains(path)) {
      gone << path;
    }
  }
  if (!gone.isEmpty()) {
    watcher_->removePaths(gone);
  }
  QStringList added;
  for (const QString& path : paths) {
    if (!watched.contains(path)) {
      added << path;
    }
  }
  if (!added.isEmpty()) {
    watcher_->addPaths(added);
  }
}

void LibraryWindow::checkDayFolder(const std::string& day) {
  for (const photos::LibraryItem& item : model_->items()) {
    if (item.folder == day && (!isThere(item.photoPath(services_.library)) ||
                               !isThere(item.videoPath(services_.library)))) {
      // A half went behind the catalogue's back: the mending drops the row, and the change
      // shows.
      mendLibrary();
      return;
    }
  }
}

void LibraryWindow::checkForChanges() {
  reload();
}

void LibraryWindow::reload() {
  if (reading_) {
    readAgain_ = true;
    return;
  }
  reading_ = true;
  std::shared_ptr<photos::CatalogueReader> reader = reader_;
  FileLocation library = services_.library;
  std::optional<std::int64_t> lastVersion = dataVersion_;
  bool firstReading = !listedOnce_;
  listedOnce_ = true;
  tasks_.run([this, reader, library, lastVersion, firstReading]() mutable {
    std::optional<std::vector<photos::LibraryItem>> items;
    std::optional<std::int64_t> version;
    try {
      if (!reader) {
        reader = photos::CatalogueReader::open(library);
      }
      if (reader && firstReading) {
        // The first screen from the newest Live Photos alone, read from the catalogue's index in
        // a moment; the whole list follows once their thumbnails have had their turn.
        std::vector<photos::LibraryItem> newest = reader->newestLivePhotos(kFirstScreenItems);
        if (!newest.empty()) {
          QMetaObject::invokeMethod(
              this,
              [this, reader, newest = std::move(newest)]() mutable {
                reader_ = reader;
                reading_ = false;
                showItems(std::move(newest));
                readAgain_ = false;
                QTimer::singleShot(kWholeListingDelay, this, &LibraryWindow::reload);
              },
              Qt::QueuedConnection);
          return;
        }
      }
      if (reader) {
        version = reader->dataVersion();
        // Nothing committed since the last reading: nothing to read.
        if (version != lastVersion) {
          items = reader->livePhotos();
        }
      } else {
        items.emplace();
      }
    } catch (const std::exception&) {
      // A catalogue being made or replaced right now; the change that follows reads it again.
      reader.reset();
    }
    QMetaObject::invokeMethod(
        this,
        [this, reader, version, items = std::move(items)]() mutable {
          reader_ = reader;
          reading_ = false;
          if (items) {
            dataVersion_ = version;
            showItems(std::move(*items));
          }
          if (readAgain_) {
            readAgain_ = false;
            reload();
          }
        },
        Qt::QueuedConnection);
  });
}

void LibraryWindow::showItems(std::vector<photos::LibraryItem> items) {
  QString shownPhoto = showsLarge() ? QString::fromUtf8(large_->photo()) : QString();
  model_->setItems(std::move(items));
  bool empty = model_->rowCount() == 0;
  if (empty) {
    stopPlaying();
    pages_->setCurrentWidget(empty_);
  } else if (pages_->currentWidget() == empty_) {
    pages_->setCurrentWidget(grid_);
  }
  if (showsLarge() && model_->rowOfPhoto(large_->photo()) < 0) {
    // The Live Photo shown large went (to the Trash, from another window): back to the grid.
    backToGrid();
  }
  if (!toSelect_.empty() && !empty) {
    std::unordered_map<QByteArray, int> rows;
    for (int row = 0; row < model_->rowCount(); ++row) {
      rows.emplace(model_->photoPath(row), row);
    }
    QItemSelection selection;
    QModelIndex first;
    for (const std::string& photo : toSelect_) {
      auto found = rows.find(QByteArray::fromStdString(photo));
      if (found != rows.end()) {
        QModelIndex index = model_->index(found->second, 0);
        selection.select(index, index);
        if (!first.isValid() || index.row() < first.row()) {
          first = index;
        }
      }
    }
    if (first.isValid()) {
      toSelect_.clear();
      grid_->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
      grid_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
      grid_->scrollTo(first, QAbstractItemView::PositionAtCenter);
    }
  }
  if (!grid_->currentIndex().isValid() && !empty) {
    grid_->selectionModel()->setCurrentIndex(model_->index(0, 0), QItemSelectionModel::NoUpdate);
  }
  if (!showsLarge()) {
    pages_->currentWidget()->setFocus();
  }
  watchAfterScrolling_.start();
  if (!mendStarted_) {
    mendStarted_ = true;
    // After the first screen, so its thumbnails do not wait for the checking of every file.
    QTimer::singleShot(kMendDelay, this, &LibraryWindow::mendLibrary);
  }
  emit listed();
}

void LibraryWindow::selectPhotos(const std::vector<std::string>& photos) {
  toSelect_ = photos;
  if (showsLarge()) {
    backToGrid();
  }
  reload();
}

void LibraryWindow::openLarge(const QModelIndex& index) {
  if (!index.isValid()) {
    return;
  }
  stopPlaying();
  grid_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  large_->showPhoto(model_->photoPath(index.row()),
                    index.data(LibraryGridModel::thumbnailRole).value<QImage>());
  pages_->setCurrentWidget(large_);
  large_->setFocus();
}

void LibraryWindow::showNeighbour(int step) {
  int row = grid_->currentIndex().row() + step;
  if (row >= 0 && row < model_->rowCount()) {
    openLarge(model_->index(row, 0));
  }
}

void LibraryWindow::backToGrid() {
  stopPlaying();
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
  setStatus(QString());
  playing_ = index;
  playingOnHover_ = false;
  player_->play(model_->videoPath(index.row()), sound);
}

void LibraryWindow::stopPlaying() {
  player_->stop();
}

void LibraryWindow::askToTrash() {
  QModelIndexList selected = grid_->selectionModel()->selectedIndexes();
  if (showsLarge()) {
    selected = {grid_->currentIndex()};
  }
  if (selected.isEmpty()) {
    return;
  }
  std::vector<std::int64_t> ids;
  for (const QModelIndex& index : selected) {
    ids.push_back(index.data(LibraryGridModel::idRole).toLongLong());
  }
  auto* question = new QMessageBox(QMessageBox::Question, windowTitle(),
                                   QString::fromStdString(trashQuestion(ids.size())),
                                   QMessageBox::NoButton, this);
  question->setObjectName(QStringLiteral("trashQuestion"));
  question->setTextFormat(Qt::PlainText);
  QPushButton* move = question->addButton(qt("移到废纸篓"), QMessageBox::AcceptRole);
  QPushButton* cancel = question->addButton(qt("取消"), QMessageBox::RejectRole);
  question->setDefaultButton(move);
  question->setEscapeButton(cancel);
  question->setWindowModality(Qt::WindowModal);
  connect(question, &QMessageBox::finished, this, [this, question, move, ids] {
    question->deleteLater();
    if (question->clickedButton() == move) {
      trash(ids);
    }
  });
  question->open();
}

void LibraryWindow::trash(const std::vector<std::int64_t>& ids) {
  stopPlaying();
  FileLocation library = services_.library;
  FileLocation homeTrash = services_.homeTrash;
  std::shared_ptr<Cancellation> closing = closing_;
  tasks_.run([this, library, homeTrash, ids, closing] {
    std::string failure;
    try {
      photos::moveLivePhotosToTrash(library, ids, homeTrash,
                                    [closing] { return closing->requested(); });
    } catch (const Cancelled&) {
      return;
    } catch (const std::exception& error) {
      failure = localizedDescription(error);
    }
    QMetaObject::invokeMethod(
        this,
        [this, failure] {
          checkForChanges();
          if (!failure.empty()) {
            auto* alert = new QMessageBox(QMessageBox::Warning, windowTitle(), qt("无法移到废纸篓"),
                                          QMessageBox::Ok, this);
            alert->setObjectName(QStringLiteral("trashFailure"));
            alert->setInformativeText(QString::fromStdString(failure));
            alert->setWindowModality(Qt::WindowModal);
            connect(alert, &QMessageBox::finished, alert, &QObject::deleteLater);
            alert->open();
          }
        },
        Qt::QueuedConnection);
  });
}

void LibraryWindow::showSelectionInFolder() {
  std::vector<FileLocation> files;
  for (const QModelIndex& index : grid_->selectionModel()->selectedIndexes()) {
    files.emplace_back(model_->photoPath(index.row()).toStdString());
    files.emplace_back(model_->videoPath(index.row()).toStdString());
  }
  if (files.empty()) {
    return;
  }
  QPointer<LibraryWindow> window(this);
  services_.fileManager.showFiles(
      files, [window, folder = files.front().parent_path()](desktop::FilesShown shown) {
        if (!window || shown == desktop::FilesShown::yes) {
          return;
        }
        auto* box = new QMessageBox(QMessageBox::Information, window->windowTitle(),
                                    qt("无法打开文件夹“") + qtPath(folder) + qt("”。"),
                                    QMessageBox::Ok, window);
        box->setObjectName(QStringLiteral("folderNotShown"));
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
      });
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
  menu.addAction(trashAction_);
  menu.exec(grid_->viewport()->mapToGlobal(where));
}

void LibraryWindow::closeEvent(QCloseEvent* event) {
  stopPlaying();
  for (QDialog* dialog : findChildren<QDialog*>(QString(), Qt::FindDirectChildrenOnly)) {
    dialog->reject();
  }
  event->accept();
  emit closed();
}

}  // namespace pairwell
