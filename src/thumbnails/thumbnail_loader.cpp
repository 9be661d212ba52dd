#include "thumbnails/thumbnail_loader.h"

#include "base/error.h"

namespace pairwell::thumbnails {

ThumbnailLoader::ThumbnailLoader(ThreadPool& workers, TaskQueue& mainQueue, ThumbnailCache cache,
                                 ThumbnailSize size, std::size_t memoryBytes, QObject* parent)
    : QObject(parent),
      mainQueue_(mainQueue),
      cache_(std::move(cache)),
      size_(size),
      memory_(static_cast<qsizetype>(memoryBytes)),
      tasks_(workers) {
  // What a run killed while writing left behind; never what a run writes now.
  tasks_.run([cache = cache_] { cache.sweepStaleTemporaries(); });
}

ThumbnailLoader::~ThumbnailLoader() {
  waiting_.clear();
}

QImage ThumbnailLoader::thumbnail(const QByteArray& photo) {
  if (const Known* known = memory_.object(photo)) {
    return known->thumbnail;
  }
  if (asked_.insert(photo).second) {
    waiting_.push_back(photo);
  }
  startWorkers();
  return {};
}

QString ThumbnailLoader::failureOf(const QByteArray& photo) const {
  const Known* known = memory_.object(photo);
  return known != nullptr ? known->failure : QString();
}

void ThumbnailLoader::keepOnly(const std::unordered_set<QByteArray>& wanted) {
  std::erase_if(waiting_, [&](const QByteArray& photo) {
    if (wanted.contains(photo)) {
      return false;
    }
    asked_.erase(photo);
    return true;
  });
}

void ThumbnailLoader::startWorkers() {
  // One more for each worker waits its turn, so no worker stands idle while a finished thumbnail
  // travels to the main thread and the next request back; few enough that what scrolls into view
  // is not long behind.
  while (!waiting_.empty() && working_ < 2 * ThreadPool::parallelism()) {
    // The newest request is for what shows now.
    QByteArray photo = std::move(waiting_.back());
    waiting_.pop_back();
    ++working_;
    tasks_.runThen(
        mainQueue_,
        [cache = cache_, size = size_, photo]() {
          Made made{photo, QImage(), {}, false};
          try {
            made.thumbnail = thumbnailOf(FileLocation(photo.toStdString()), size, cache,
                                         &made.decoded, &made.failure)
                                 .value_or(QImage());
          } catch (const std::exception& error) {
            // Out of memory for one picture: it shows why, and the others go on.
            made.failure = localizedDescription(error);
          }
          return made;
        },
        [this](const Made& made) {
          --working_;
          deliver(made);
          startWorkers();
        },
        // A thumbnail is written whole or not at all: a decode may be cut off with the program.
        ThreadPool::AtExit::mayAbandon);
  }
}

void ThumbnailLoader::deliver(const Made& made) {
  if (made.decoded) {
    ++decoded_;
  }
  asked_.erase(made.photo);
  // A still without a thumbnail costs a little, so it is not asked for again and again.
  memory_.insert(
      made.photo,
      new Known{made.thumbnail,
                made.thumbnail.isNull() ? QString::fromStdString(made.failure) : QString()},
      std::max<qsizetype>(made.thumbnail.sizeInBytes(), 1024));
  emit thumbnailReady(made.photo);
}

}  // namespace pairwell::thumbnails
