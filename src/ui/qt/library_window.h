#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QPersistentModelIndex>
#include <QTimer>
#include <QWidget>

#include "base/cancellation.h"
#include "base/file_location.h"
#include "base/thread_pool.h"
#include "library/library_order.h"
#include "platform/desktop/file_manager.h"
#include "ui/qt/motion_player.h"
#include "ui/qt/worker_tasks.h"

class QAction;
class QFileSystemWatcher;
class QLabel;
class QStackedWidget;

namespace pairwell {

namespace photos {
class CatalogueReader;
}
namespace thumbnails {
class ThumbnailLoader;
}
class LargePhotoView;
class LibraryGridModel;
class LibraryGridView;

// What the library window works with; everything must outlive the window.
struct LibraryWindowServices {
  ThreadPool& workers;
  // The photo library's folder.
  FileLocation library;
  // The home Trash (see homeTrashFolder).
  FileLocation homeTrash;
  // Shows Live Photos' files selected in the desktop's file manager.
  desktop::FileManager& fileManager;
};

// "照片": every Live Photo of the library as a square in a grid under its day, newest first;
// opened large with Return or a double-click; played with Space; moved to the Trash with Delete
// (after asking) or from the context menu, which also shows them in the file manager. Follows the
// catalogue as other windows and processes change it.
class LibraryWindow : public QWidget {
  Q_OBJECT

 public:
  explicit LibraryWindow(const LibraryWindowServices& services, QWidget* parent = nullptr);
  ~LibraryWindow() override;

  // Selects the Live Photos whose photos are `photos` (absolute paths) once they are listed, the
  // first of them current and in view.
  void selectPhotos(const std::vector<std::string>& photos);
  // Brings the window to the front, out of the task bar if it was minimised.
  void bringToFront();

  LibraryGridView* grid() const { return grid_; }
  LargePhotoView* largeView() const { return large_; }
  LibraryGridModel* model() const { return model_; }
  thumbnails::ThumbnailLoader* thumbnailLoader() const { return loader_.get(); }
  // Whether the large view shows.
  bool showsLarge() const;
  // Reads the catalogue again when it changed since it was last read.
  void checkForChanges();
  // Mends the library when a Live Photo of the day folder `day` lost a half.
  void checkDayFolder(const std::string& day);

 signals:
  // The window was closed.
  void closed();
  // The catalogue was read and shown (for tests and benchmarks).
  void listed();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void reload();
  // Mends what a crash left (finishing change sets and Trash moves, dropping rows whose files are
  // gone: see openLibrary) on a worker; what that changes shows like any other change.
  void mendLibrary();
  void showItems(std::vector<photos::LibraryItem> items);
  void watch();
  void openLarge(const QModelIndex& index);
  void showNeighbour(int step);
  void backToGrid();
  void play(const QModelIndex& index, Sound sound);
  void stopPlaying();
  void askToTrash();
  void trash(const std::vector<std::int64_t>& ids);
  void showSelectionInFolder();
  void showContextMenu(QPoint where);
  void setStatus(const QString& text);

  LibraryWindowServices services_;
  std::unique_ptr<thumbnails::ThumbnailLoader> loader_;
  LibraryGridModel* model_;
  LibraryGridView* grid_;
  LargePhotoView* large_;
  QLabel* empty_;
  QLabel* status_;
  QStackedWidget* pages_;
  MotionPlayer* player_;
  // The context menu's actions on the selection.
  QAction* showInFolderAction_;
  QAction* trashAction_;
  QFileSystemWatcher* watcher_;
  QTimer changeCheck_;
  QTimer watchAfterScrolling_;
  // Read on a worker, one reading at a time.
  std::shared_ptr<photos::CatalogueReader> reader_;
  std::optional<std::int64_t> dataVersion_;
  bool reading_ = false;
  bool mendStarted_ = false;
  bool listedOnce_ = false;
  bool readAgain_ = false;
  std::vector<std::string> toSelect_;
  QPersistentModelIndex playing_;
  // Whether what plays was started by the pointer resting on a badge.
  bool playingOnHover_ = false;
  std::shared_ptr<Cancellation> closing_ = std::make_shared<Cancellation>();
  // Last, so it waits for the window's work on the pool before anything else goes.
  WorkerTasks tasks_;
};

}  // namespace pairwell
