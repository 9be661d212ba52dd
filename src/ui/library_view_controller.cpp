#include "ui/library_view_controller.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <unordered_map>
#include <utility>

#include "base/error.h"
#include "library/store/catalogue.h"
#include "library/store/catalogue_reader.h"
#include "library/store/library_listing.h"
#include "library/store/live_photo_trash.h"
#include "ui/library_grid_layout.h"

namespace pairwell {
namespace {

using std::chrono::milliseconds;

// Enough Live Photos for the first screen of the largest window.
constexpr std::size_t kFirstScreenItems = 600;
// How long the first screen's thumbnails have the workers to themselves before the whole
// catalogue is read.
constexpr milliseconds kWholeListingDelay{150};
// How long after the first screen the library is mended.
constexpr milliseconds kMendDelay{500};
// Changes to the catalogue come in bursts (a transaction writes the log several times): the
// first starts the clock, and those that follow within it are read with it.
constexpr milliseconds kChangeSettling{100};
// So do changes to the library's folders (a sync engine writes a file under another name, renames
// it, then sets its time): they are mended together.
constexpr milliseconds kFolderSettling{200};

bool isThere(const FileLocation& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

}  // namespace

LibraryViewController::LibraryViewController(LibraryView& view, const LibraryViewServices& services)
    : view_(view),
      services_(services),
      export_(std::make_shared<ExportFlow>(view, services.mainQueue, services.workers,
                                           services.library)),
      tasks_(services.workers) {}

LibraryViewController::~LibraryViewController() {
  closing_->request();
}

void LibraryViewController::start() {
  view_.tellWhenReadable(files_.descriptor());
  watch();
  // What the catalogue lists shows at once; mending what a crash left follows (mend).
  read();
}

void LibraryViewController::read() {
  if (reading_) {
    readAgain_ = true;
    return;
  }
  reading_ = true;
  bool firstReading = !listedOnce_;
  listedOnce_ = true;
  tasks_.runThen(
      services_.mainQueue,
      [reader = reader_, library = services_.library, lastVersion = dataVersion_,
       firstReading]() mutable {
        Reading reading;
        try {
          if (reader && reader->outdated()) {
            reader.reset();
          }
          bool opened = !reader;
          if (!reader) {
            reader = photos::CatalogueReader::open(library);
            // A catalogue only a writer can read (of an earlier version, or to be rebuilt).
            reading.mendFirst =
                !reader && std::filesystem::exists(photos::Catalogue::fileIn(library));
          }
          if (reader && firstReading) {
            // The first screen from the newest Live Photos alone, read from the catalogue's
            // index in a moment; the whole list follows once their thumbnails have had a turn.
            std::vector<photos::LibraryItem> newest = reader->newestLivePhotos(kFirstScreenItems);
            if (!newest.empty()) {
              reading.items = std::move(newest);
              reading.firstScreen = true;
            }
          }
          if (reader && !reading.firstScreen) {
            reading.dataVersion = reader->dataVersion();
            // Nothing committed since the last reading: nothing to read. (The numbers of two
            // connections cannot be compared.)
            if (reading.dataVersion != lastVersion || opened) {
              reading.items = reader->livePhotos();
            }
          } else if (!reader) {
            reading.items.emplace();
          }
        } catch (const std::exception& error) {
          reading.failure = localizedDescription(error);
          reader.reset();
        }
        reading.reader = std::move(reader);
        return reading;
      },
      [this](Reading reading) { apply(std::move(reading)); });
}

void LibraryViewController::apply(Reading reading) {
  reading_ = false;
  reader_ = std::move(reading.reader);
  if (!reading.failure.empty()) {
    fail("无法读取照片库", reading.failure);
  } else if (reading.items) {
    if (!reading.firstScreen) {
      dataVersion_ = reading.dataVersion;
    }
    show(std::move(*reading.items));
  }
  if (reading.firstScreen) {
    readAgain_ = false;
    std::weak_ptr<LibraryViewController> controller = weak_from_this();
    services_.mainQueue.asyncAfter(kWholeListingDelay, [controller] {
      if (auto alive = controller.lock()) {
        alive->read();
      }
    });
  } else if (readAgain_) {
    readAgain_ = false;
    read();
  }
  if (!mendStarted_) {
    mendStarted_ = true;
    // After the first screen, so its thumbnails do not wait for the checking of every file; at
    // once when nothing can be shown before.
    std::weak_ptr<LibraryViewController> controller = weak_from_this();
    services_.mainQueue.asyncAfter(reading.mendFirst ? milliseconds(0) : kMendDelay, [controller] {
      if (auto alive = controller.lock()) {
        alive->mend();
      }
    });
  }
}

void LibraryViewController::show(std::vector<photos::LibraryItem> items) {
  std::optional<std::int64_t> large;
  if (largeRow_) {
    large = items_[*largeRow_].id;
  }
  std::size_t countBefore = items_.size();
  items_ = std::move(items);
  view_.showLivePhotos(items_);
  if (large) {
    std::size_t wasAt = *largeRow_;
    largeRow_.reset();
    for (std::size_t row = 0; row < items_.size(); ++row) {
      if (items_[row].id == *large) {
        largeRow_ = row;
      }
    }
    if (largeRow_) {
      if (*largeRow_ != wasAt || items_.size() != countBefore) {
        // Its place among the others changed.
        view_.select({*largeRow_}, *largeRow_);
        view_.showLarge(*largeRow_, captionOf(*largeRow_));
      }
    } else if (!items_.empty()) {
      // The Live Photo shown large went (to the Trash, from another window): the one that took
      // its place follows, or the one before it at the end, selected alone.
      openLarge(std::min(wasAt, items_.size() - 1));
    } else {
      view_.stopPlaying();
      view_.showGrid();
    }
  }
  if (items_.empty()) {
    view_.stopPlaying();
  }
  // A library that reads again is told of again should it fail once more.
  told_.clear();
  // Those of them that a reading does not bring (gone since) are not waited for.
  selectWhenListed(Partly::yes);
}

void LibraryViewController::selectPhotos(const std::vector<std::string>& photos) {
  toSelect_ = photos;
  if (largeRow_) {
    backToGrid();
  }
  // When all are listed already they are selected now; else once a reading brings them.
  selectWhenListed(Partly::no);
  read();
}

void LibraryViewController::selectWhenListed(Partly partly) {
  if (toSelect_.empty() || items_.empty()) {
    return;
  }
  std::unordered_map<std::string, std::size_t> rows;
  for (std::size_t row = 0; row < items_.size(); ++row) {
    rows.emplace(items_[row].photoPath(services_.library).native(), row);
  }
  std::vector<std::size_t> selected;
  for (const std::string& photo : toSelect_) {
    if (auto found = rows.find(photo); found != rows.end()) {
      selected.push_back(found->second);
    }
  }
  if (selected.empty() || (partly == Partly::no && selected.size() < toSelect_.size())) {
    return;
  }
  toSelect_.clear();
  std::sort(selected.begin(), selected.end());
  view_.select(selected, selected.front());
}

void LibraryViewController::mend() {
  if (mending_) {
    mendAgain_ = true;
    return;
  }
  if (!isThere(services_.library)) {
    return;
  }
  mending_ = true;
  tasks_.runThen(
      services_.mainQueue,
      [library = services_.library, closing = closing_]() -> std::string {
        try {
          photos::mendLibrary(library, [closing] { return closing->requested(); });
        } catch (const Cancelled&) {
        } catch (const std::exception& error) {
          return localizedDescription(error);
        }
        return {};
      },
      [this](const std::string& failure) {
        mending_ = false;
        if (!failure.empty()) {
          fail("无法读取照片库", failure);
        } else {
          // What the mending changed shows like any other change; the moments an earlier
          // version did not read follow, in the background.
          read();
          bringMomentsForward();
        }
        if (std::exchange(mendAgain_, false)) {
          mend();
        }
      });
}

void LibraryViewController::bringMomentsForward() {
  if (bringingForward_) {
    return;
  }
  bringingForward_ = true;
  std::weak_ptr<LibraryViewController> controller = weak_from_this();
  TimedTaskQueue& mainQueue = services_.mainQueue;
  // How far the reading has come, shown as it goes; the Live Photos move to their days as each
  // batch is recorded, which the catalogue's watch tells.
  photos::MomentsRead progress = [controller, &mainQueue](std::int64_t done, std::int64_t total) {
    mainQueue.async([controller, done, total] {
      if (auto alive = controller.lock(); alive && done < total) {
        alive->showsMomentsRead_ = true;
        alive->view_.setStatusText("正在读取拍摄时间：" + std::to_string(done) + "/" +
                                   std::to_string(total));
      }
    });
  };
  tasks_.runThen(
      services_.mainQueue,
      [library = services_.library, workers = &services_.workers, closing = closing_,
       progress]() -> std::string {
        try {
          photos::bringMomentsForward(
              library, workers, [closing] { return closing->requested(); }, progress);
        } catch (const Cancelled&) {
        } catch (const std::exception& error) {
          return localizedDescription(error);
        }
        return {};
      },
      [this](const std::string& failure) {
        bringingForward_ = false;
        if (std::exchange(showsMomentsRead_, false)) {
          view_.setStatusText({});
        }
        if (!failure.empty()) {
          fail("无法读取照片库", failure);
        }
        read();
      });
}

void LibraryViewController::fail(const std::string& heading, const std::string& description) {
  if (description == told_) {
    return;
  }
  told_ = description;
  view_.showAlert(AlertContents{heading, description, ""});
}

void LibraryViewController::filesChanged() {
  for (const FileLocation& path : files_.changes()) {
    pathChanged(path);
  }
}

void LibraryViewController::pathChanged(const FileLocation& path) {
  FileLocation work = photos::Catalogue::folderIn(services_.library);
  if (path == work || path.parent_path() == work) {
    catalogueChanged();
  } else {
    libraryChanged();
  }
}

void LibraryViewController::catalogueChanged() {
  if (changeCheckPending_) {
    return;
  }
  changeCheckPending_ = true;
  std::weak_ptr<LibraryViewController> controller = weak_from_this();
  services_.mainQueue.asyncAfter(kChangeSettling, [controller] {
    if (auto alive = controller.lock()) {
      alive->changeCheckPending_ = false;
      alive->watch();
      alive->read();
    }
  });
}

void LibraryViewController::libraryChanged() {
  if (mendPending_) {
    return;
  }
  mendPending_ = true;
  std::weak_ptr<LibraryViewController> controller = weak_from_this();
  services_.mainQueue.asyncAfter(kFolderSettling, [controller] {
    if (auto alive = controller.lock()) {
      alive->mendPending_ = false;
      // Files other programs added, removed or renamed reach the catalogue by mending it (a
      // library arriving whole gets its catalogue so), and show from there; a library gone shows
      // as empty.
      if (isThere(alive->services_.library)) {
        alive->mend();
      } else {
        alive->read();
      }
      alive->watch();
    }
  });
}

void LibraryViewController::watch() {
  std::set<FileLocation> paths;
  // Nearest folder that is there of `path`, which tells when `path` comes.
  auto nearest = [](FileLocation path) {
    while (!isThere(path) && path.has_relative_path()) {
      path = path.parent_path();
    }
    return path;
  };
  // The catalogue's folder tells of a catalogue made or replaced; its log and file of each
  // commit. Mending the library makes the folder.
  FileLocation work = photos::Catalogue::folderIn(services_.library);
  if (isThere(work)) {
    paths.insert(work);
  }
  FileLocation catalogue = photos::Catalogue::fileIn(services_.library);
  for (const FileLocation& file : {catalogue, FileLocation(catalogue.native() + "-wal")}) {
    if (isThere(file)) {
      paths.insert(file);
    }
  }
  // The library and each of its day folders tell of Live Photos other programs added, removed or
  // renamed: a sync engine bringing those of another computer, a file manager, a restore from the
  // Trash. Day folders that come are followed as soon as their arrival is read, before the
  // library is mended.
  paths.insert(nearest(services_.library));
  std::vector<FileLocation> trees;
  if (isThere(services_.library)) {
    trees.push_back(services_.library);
  }
  files_.follow({paths.begin(), paths.end()}, trees);
}

void LibraryViewController::openLarge(std::size_t row) {
  if (row >= items_.size()) {
    return;
  }
  view_.stopPlaying();
  largeRow_ = row;
  // The grid shows the same one current when the user goes back.
  view_.select({row}, row);
  view_.showLarge(row, captionOf(row));
  if (detailsShown_) {
    readDetails(row);
  }
}

void LibraryViewController::toggleDetails() {
  if (!largeRow_) {
    return;
  }
  detailsShown_ = !detailsShown_;
  if (detailsShown_) {
    readDetails(*largeRow_);
  } else {
    view_.showDetails(std::nullopt);
  }
}

void LibraryViewController::readDetails(std::size_t row) {
  tasks_.runThen(
      services_.mainQueue,
      [item = items_[row], library = services_.library] {
        return readLivePhotoFacts(item, library);
      },
      [this, id = items_[row].id](const LivePhotoFacts& facts) {
        // Stepped on meanwhile: the one shown now has its own reading under way.
        if (!detailsShown_ || !largeRow_ || items_[*largeRow_].id != id) {
          return;
        }
        view_.showDetails(detailLines(items_[*largeRow_], facts));
      });
}

LargeCaption LibraryViewController::captionOf(std::size_t row) const {
  return {takenText(items_[row].takenClock), items_[row].photoName,
          std::to_string(row + 1) + " / " + std::to_string(items_.size())};
}

void LibraryViewController::showNeighbour(int step) {
  if (!largeRow_) {
    return;
  }
  auto row = static_cast<std::ptrdiff_t>(*largeRow_) + step;
  if (row >= 0 && static_cast<std::size_t>(row) < items_.size()) {
    openLarge(static_cast<std::size_t>(row));
  }
}

void LibraryViewController::backToGrid() {
  view_.stopPlaying();
  largeRow_.reset();
  view_.showGrid();
}

void LibraryViewController::askToTrash(const std::vector<std::size_t>& rows) {
  std::vector<std::int64_t> ids;
  if (largeRow_) {
    // Large, only the Live Photo shown goes.
    ids.push_back(items_[*largeRow_].id);
  } else {
    for (std::size_t row : rows) {
      if (row < items_.size()) {
        ids.push_back(items_[row].id);
      }
    }
  }
  if (ids.empty()) {
    return;
  }
  std::weak_ptr<LibraryViewController> controller = weak_from_this();
  view_.askToTrash(trashQuestion(ids.size()), [controller, ids] {
    if (auto alive = controller.lock()) {
      alive->trash(ids);
    }
  });
}

void LibraryViewController::trash(std::vector<std::int64_t> ids) {
  view_.stopPlaying();
  tasks_.runThen(
      services_.mainQueue,
      [library = services_.library, homeTrash = services_.homeTrash, ids = std::move(ids),
       closing = closing_]() -> std::optional<std::string> {
        try {
          photos::moveLivePhotosToTrash(library, ids, homeTrash,
                                        [closing] { return closing->requested(); });
        } catch (const Cancelled&) {
          return std::nullopt;
        } catch (const std::exception& error) {
          return localizedDescription(error);
        }
        return std::string();
      },
      [this](const std::optional<std::string>& failure) {
        if (!failure) {
          return;
        }
        read();
        if (!failure->empty()) {
          view_.showAlert(AlertContents{"无法移到废纸篓", *failure, ""});
        }
      });
}

std::vector<photos::LibraryItem> LibraryViewController::itemsAt(
    const std::vector<std::size_t>& rows) const {
  if (largeRow_) {
    return {items_[*largeRow_]};
  }
  std::vector<photos::LibraryItem> items;
  for (std::size_t row : rows) {
    if (row < items_.size()) {
      items.push_back(items_[row]);
    }
  }
  return items;
}

std::vector<FileLocation> LibraryViewController::filesOf(
    const std::vector<std::size_t>& rows) const {
  std::vector<FileLocation> files;
  for (const photos::LibraryItem& item : itemsAt(rows)) {
    files.push_back(item.photoPath(services_.library));
    files.push_back(item.videoPath(services_.library));
  }
  return files;
}

void LibraryViewController::exportLivePhotos(const std::vector<std::size_t>& rows) {
  export_->start(itemsAt(rows));
}

void LibraryViewController::cancelExport() {
  export_->cancel();
}

void LibraryViewController::showInFolder(const std::vector<std::size_t>& rows) {
  std::vector<FileLocation> files;
  for (std::size_t row : rows) {
    if (row < items_.size()) {
      files.push_back(items_[row].photoPath(services_.library));
      files.push_back(items_[row].videoPath(services_.library));
    }
  }
  if (files.empty()) {
    return;
  }
  std::weak_ptr<LibraryViewController> controller = weak_from_this();
  services_.fileManager.showFiles(
      files, [controller, folder = files.front().parent_path()](desktop::FilesShown shown) {
        auto alive = controller.lock();
        if (alive && shown == desktop::FilesShown::no) {
          alive->view_.showInformation("无法打开文件夹" + inQuotes(folder.native()) + "。");
        }
      });
}

void LibraryViewController::moviePlaying() {
  view_.setStatusText({});
}

void LibraryViewController::movieFailed() {
  view_.setStatusText("无法播放这张实况照片的视频。");
}

}  // namespace pairwell
