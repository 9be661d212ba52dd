#pragma once

#include <QImage>
#include <QWidget>

#include "base/task_queue.h"
#include "base/thread_pool.h"
#include "base/worker_tasks.h"

namespace pairwell {

// One Live Photo large: its still fitted to the view at full quality (decoded on a worker at the
// size of the screen; its thumbnail stands in meanwhile, and a still that cannot be decoded shows
// a mark and why), or the frames of its movie while it plays. Left and Right ask
// for the neighbours, Escape for the grid, Space to play, Delete for the Trash; pressing and
// holding the mouse on the picture plays while it is held.
class LargePhotoView : public QWidget {
  Q_OBJECT

 public:
  // Decodes on `workers` and takes the stills back on `mainQueue`, which must outlive the view.
  LargePhotoView(ThreadPool& workers, TaskQueue& mainQueue, QWidget* parent = nullptr);

  // Shows the still `photo` (a path), with `stand-in` until it is decoded, and `caption` (when it
  // was taken) under it.
  void showPhoto(const QByteArray& photo, const QImage& standIn, const QString& caption);
  const QByteArray& photo() const { return photo_; }
  const QString& caption() const { return caption_; }
  // Whether the still is decoded and shown at full quality. Once the view is hidden (the grid
  // shows again), it lets go of its pictures: no longer.
  bool showsFullQuality() const { return full_; }
  // Why the still cannot be shown, in Chinese, once decoding it failed; empty otherwise.
  const QString& failure() const { return failure_; }
  // Shows a movie's frame over the still; a null frame brings the still back.
  void showFrame(const QImage& frame);

 signals:
  void neighbourRequested(int step);  // -1 the one before, +1 the one after
  void backRequested();
  void playRequested();
  void trashRequested();
  void holdStarted();
  void holdEnded();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // What a worker made of the still `photo`: the picture, or why there is none.
  struct Decoded {
    QImage still;
    QString failure;
  };
  void decoded(const QByteArray& photo, const Decoded& decoded);

  QByteArray photo_;
  QString caption_;
  QImage still_;
  QImage frame_;
  QString failure_;
  bool full_ = false;
  bool held_ = false;
  TaskQueue& mainQueue_;
  // Last, so it waits for a decoding still running before anything else goes.
  WorkerTasks tasks_;
};

}  // namespace pairwell
