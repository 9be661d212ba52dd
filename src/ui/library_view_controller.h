#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/cancellation.h"
#include "base/task_queue.h"
#include "base/thread_pool.h"
#include "base/worker_tasks.h"
#include "library/library_order.h"
#include "library/store/library_watch.h"
#include "platform/desktop/file_manager.h"
#include "ui/export_flow.h"
#include "ui/library_view.h"

namespace pairwell {

namespace photos {
class CatalogueReader;
}

// What the library window's controller works with; everything must outlive the controller.
struct LibraryViewServices {
  // The main thread's queue, where every change to the view happens.
  TimedTaskQueue& mainQueue;
  // Reads, mends and moves to the Trash, away from the main thread.
  ThreadPool& workers;
  // The photo library's folder.
  FileLocation library;
  // The home Trash (see homeTrashFolder).
  FileLocation homeTrash;
  // Shows Live Photos' files selected in the desktop's file manager.
  desktop::FileManager& fileManager;
};

// "照片": what the library window shows and decides, without Qt. It lists the catalogue as every
// front end reads it (CatalogueReader, after mending as listLibrary does): the first screen from
// the newest Live Photos at once, the whole library a moment later, the library mended after
// that; it follows the catalogue as other windows and processes change it, and the library's
// folders as other programs (a sync engine) change them, mending it then; it says why when it
// cannot read the library, in an alert with the text `--list` prints. It opens a Live Photo
// large with what the large view tells of it (when, which, "N / M", and on request the
// information panel) and goes to its neighbours, and to the next when the one shown goes; it asks
// before the Trash and moves both halves there, shows the halves in the file manager, and exports
// (see ExportFlow). Make it with std::make_shared; call start() once the view can be shown.
class LibraryViewController : public std::enable_shared_from_this<LibraryViewController> {
 public:
  // `view` must outlive the controller.
  LibraryViewController(LibraryView& view, const LibraryViewServices& services);
  // Stops the work on the workers and waits for what still runs.
  ~LibraryViewController();

  LibraryViewController(const LibraryViewController&) = delete;
  LibraryViewController& operator=(const LibraryViewController&) = delete;

  // Watches the catalogue and lists it for the first time.
  void start();

  // The Live Photos shown, in grid order.
  const std::vector<photos::LibraryItem>& items() const { return items_; }
  // The row shown large, if one is.
  std::optional<std::size_t> largeRow() const { return largeRow_; }

  // Selects the Live Photos whose stills are `photos` (absolute paths) once they are listed, the
  // first in grid order current and in view; the grid comes back from a large view.
  void selectPhotos(const std::vector<std::string>& photos);

  // What the view tells: the library's file events wait to be read (see
  // LibraryView::tellWhenReadable); a file or folder followed changed, which is one of the
  // catalogue's (catalogueChanged) or of the library (libraryChanged) ...
  void filesChanged();
  void pathChanged(const FileLocation& path);
  void catalogueChanged();
  void libraryChanged();
  // ... and what the user asks for: the Live Photo at `row` large (Return, a double-click),
  void openLarge(std::size_t row);
  // its neighbour before (-1) or after (+1) in the large view,
  void showNeighbour(int step);
  // the grid again (Escape),
  void backToGrid();
  // the information panel of the large view, or away again ("I"): it follows the Live Photo
  // shown large, read on a worker,
  void toggleDetails();
  // the Live Photos at `rows` to the Trash (Delete, the menu), after asking,
  void askToTrash(const std::vector<std::size_t>& rows);
  // their files in the file manager,
  void showInFolder(const std::vector<std::size_t>& rows);
  // them exported, after asking where to and how (Ctrl+E, the menu; large, the one shown);
  void exportLivePhotos(const std::vector<std::size_t>& rows);
  // the export under way stopped ("取消").
  void cancelExport();
  // The files of the Live Photos at `rows` (large, of the one shown), both halves of each in grid
  // order: what a drag or a copy hands to other programs.
  std::vector<FileLocation> filesOf(const std::vector<std::size_t>& rows) const;
  // A movie the view started playing, or could not play.
  void moviePlaying();
  void movieFailed();

 private:
  // What a reading of the catalogue on a worker found.
  struct Reading {
    std::shared_ptr<photos::CatalogueReader> reader;
    std::optional<std::vector<photos::LibraryItem>> items;
    std::optional<std::int64_t> dataVersion;
    bool firstScreen = false;
    // Nothing can be read before a writer mends the catalogue.
    bool mendFirst = false;
    std::string failure;
  };

  void read();
  void apply(Reading reading);
  void show(std::vector<photos::LibraryItem> items);
  // Selects the Live Photos asked for (selectPhotos) that are listed; with Partly::no only when
  // all of them are.
  enum class Partly { no, yes };
  void selectWhenListed(Partly partly);
  // Mends the library as every opening does; what it changed is read again. One mending at a
  // time: one asked for meanwhile follows it.
  void mend();
  // Reads the moments an earlier version did not, in the background, saying how far that came.
  void bringMomentsForward();
  void watch();
  void trash(std::vector<std::int64_t> ids);
  // Tells the user once that the library cannot be read, or mended, and why.
  void fail(const std::string& heading, const std::string& description);
  // Reads what the information panel shows of the Live Photo at `row`, and shows it unless
  // another one is shown large by then.
  void readDetails(std::size_t row);
  // What the large view tells of the Live Photo at `row`.
  LargeCaption captionOf(std::size_t row) const;
  // The Live Photos a request on `rows` concerns: large, the one shown alone.
  std::vector<photos::LibraryItem> itemsAt(const std::vector<std::size_t>& rows) const;

  LibraryView& view_;
  LibraryViewServices services_;
  std::vector<photos::LibraryItem> items_;
  std::optional<std::size_t> largeRow_;
  std::vector<std::string> toSelect_;
  // Used on a worker, one reading at a time.
  std::shared_ptr<photos::CatalogueReader> reader_;
  std::optional<std::int64_t> dataVersion_;
  bool reading_ = false;
  bool readAgain_ = false;
  bool listedOnce_ = false;
  bool mendStarted_ = false;
  bool changeCheckPending_ = false;
  bool mendPending_ = false;
  bool mending_ = false;
  bool mendAgain_ = false;
  bool showsMomentsRead_ = false;
  // Whether the large view shows its information panel.
  bool detailsShown_ = false;
  bool bringingForward_ = false;
  // The last failure told, so a library that stays unreadable is not told of again and again.
  std::string told_;
  // The catalogue's files, the library and its day folders as they come and go.
  photos::LibraryWatch files_;
  std::shared_ptr<Cancellation> closing_ = std::make_shared<Cancellation>();
  std::shared_ptr<ExportFlow> export_;
  // Last, so it waits for the work on the pool before anything else goes.
  WorkerTasks tasks_;
};

}  // namespace pairwell
