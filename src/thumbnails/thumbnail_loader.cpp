#include "thumbnails/thumbnail_loader.h"

#include <QFile>
#include <QMetaObject>

namespace pairwell::thumbnails {

ThumbnailLoader::ThumbnailLoader(ThreadPool& workers, ThumbnailCache cache, ThumbnailSize size,
                                 std::size_t memoryBytes, QObject* parent)
    : QObject(parent),
      workers_(workers),
      cache_(std::move(cache)),
      size_(size),
      memory_(static_cast<qsizetype>(memoryBytes)) {}

ThumbnailLoader::~ThumbnailLoader() {
  std::unique_lock lock(mutex_);
  closing_ = true;
  waiting_.clear();
  idle_.wait(lock, [this] { return working_ == 0; });
}

QImage ThumbnailLoader::thumbnail(const QByteArray& photo) {
  if (const QImage* known = memory_.object(photo)) {
    return *known;
  }
  if (asked_.insert(photo).second) {
    std::lock_guard lock(mutex_);
    waiting_.push_back(photo);
  }
  startWorkers();
  return {};
}

void ThumbnailLoader::keepOnly(const std::unordered_set<QByteArray>& wanted) {
  std::lock_guard lock(mutex_);
  std::erase_if(waiting_, [&](const QByteArray& photo) {
    if (wanted.contains(photo)) {
      return false;
    }
    asked_.erase(photo);
    return true;
  });
}

void ThumbnailLoader::startWorkers() {
  std::lock_guard lock(mutex_);
  while (!closing_ && working_ < waiting_.size() && working_ < ThreadPool::parallelism()) {
    ++working_;
    workers_.async([this] { work(); });
  }
}

void ThumbnailLoader::work() {
  while (true) {
    QByteArray photo;
    {
      std::lock_guard lock(mutex_);
      if (waiting_.empty() || closing_) {
        if (--working_ == 0) {
          idle_.notify_all();
        }
        return;
      }
      // The newest request is for what shows now.
      photo = std::move(waiting_.back());
      waiting_.pop_back();
    }
    bool decoded = false;
    std::optional<QImage> made;
    try {
      made = thumbnailOf(FileLocation(photo.toStdString()), size_, cache_, &decoded);
    } catch (const std::exception&) {
      // Out of memory for one picture: it shows no thumbnail, and the others go on.
    }
    if (decoded) {
      ++decoded_;
    }
    QImage thumbnail = made.value_or(QImage());
    QMetaObject::invokeMethod(
        this, [this, photo, thumbnail] { deliver(photo, thumbnail); }, Qt::QueuedConnection);
  }
}

void ThumbnailLoader::deliver(const QByteArray& photo, const QImage& thumbnail) {
  asked_.erase(photo);
  // A still without a thumbnail costs a little, so it is not asked for again and again.
  memory_.insert(photo, new QImage(thumbnail), std::max<qsizetype>(thumbnail.sizeInBytes(), 1024));
  emit thumbnailReady(photo);
}

}  // namespace pairwell::thumbnails
