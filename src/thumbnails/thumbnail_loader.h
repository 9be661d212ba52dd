#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <unordered_set>

#include <QByteArray>
#include <QCache>
#include <QImage>
#include <QObject>

#include "base/task_queue.h"
#include "base/thread_pool.h"
#include "base/worker_tasks.h"
#include "thumbnails/thumbnail_cache.h"

namespace pairwell::thumbnails {

// Hands the library window its thumbnails: those at hand from a bounded memory cache of the most
// recently used, the others made (or read from the shared cache) on the program's pool of
// workers, the most recently asked for first, at most two for each processor at once.
// Requests that are no longer wanted (scrolled away) are dropped before they start. Lives on the
// main thread; every call is made there.
class ThumbnailLoader : public QObject {
  Q_OBJECT

 public:
  // Thumbnails of `size` from `cache`, decoded on `workers` and handed back on `mainQueue`, which
  // must outlive the loader; the memory cache keeps at most `memoryBytes` of pixels.
  ThumbnailLoader(ThreadPool& workers, TaskQueue& mainQueue, ThumbnailCache cache,
                  ThumbnailSize size, std::size_t memoryBytes, QObject* parent = nullptr);
  // Drops what waits and waits for what is being made, unless the program is ending (see
  // ThreadPool::beginEnding): decodes are left to the process's end then.
  ~ThumbnailLoader() override;

  // The thumbnail of the still `photo` (a path) when it is at hand, or a null image: then it is
  // asked for, and thumbnailReady follows. A still that cannot be decoded stays a null image.
  QImage thumbnail(const QByteArray& photo);
  // Why the still `photo` cannot be shown, in Chinese ("文件已损坏"), once its thumbnail was
  // asked for and found impossible; empty otherwise.
  QString failureOf(const QByteArray& photo) const;
  // Drops the waiting requests for stills not among `wanted`.
  void keepOnly(const std::unordered_set<QByteArray>& wanted);

  // How many stills were decoded so far (not read from the shared cache).
  std::size_t decodedCount() const { return decoded_; }

 signals:
  // The thumbnail of `photo` is at hand now (or known to be impossible).
  void thumbnailReady(QByteArray photo);

 private:
  // What one worker made of one still.
  struct Made {
    QByteArray photo;
    QImage thumbnail;
    std::string failure;
    bool decoded = false;
  };
  // What the memory cache keeps of a still.
  struct Known {
    QImage thumbnail;
    QString failure;
  };

  void startWorkers();
  void deliver(const Made& made);

  TaskQueue& mainQueue_;
  const ThumbnailCache cache_;
  const ThumbnailSize size_;
  QCache<QByteArray, Known> memory_;
  std::unordered_set<QByteArray> asked_;
  std::deque<QByteArray> waiting_;
  std::size_t working_ = 0;
  std::size_t decoded_ = 0;
  // Last, so it waits for the stills in the making before anything else goes.
  WorkerTasks tasks_;
};

}  // namespace pairwell::thumbnails
