#pragma once

#include <optional>
#include <vector>

#include <QImage>
#include <QPointF>
#include <QWidget>

#include "base/task_queue.h"
#include "base/thread_pool.h"
#include "base/worker_tasks.h"
#include "ui/library_view.h"

class QLabel;
class QScrollArea;

namespace pairwell {

// One Live Photo large: its still fitted to the view at full quality (decoded on a worker at the
// size of the screen; its thumbnail stands in meanwhile, and a still that cannot be decoded shows
// a mark and why), or the frames of its movie while it plays, under a bar that tells when it was
// taken, its name and its place among the others (hidden while the movie plays), with a button
// for the information panel beside it ("I" too). Left and Right, or the wheel, ask for the
// neighbours, Escape for the grid (leaving full screen first), F11 toggles full screen, Space
// plays, Delete asks for the Trash; pressing and holding the mouse on the picture plays while it
// is held. It zooms with `+` and `-` (with or without Ctrl), Ctrl and the wheel, a pinch, and a
// double-click (the fitted picture or 100%); zoomed in, dragging moves the picture.
class LargePhotoView : public QWidget {
  Q_OBJECT

 public:
  // Decodes on `workers` and takes the stills back on `mainQueue`, which must outlive the view.
  LargePhotoView(ThreadPool& workers, TaskQueue& mainQueue, QWidget* parent = nullptr);

  // Shows the still `photo` (a path), with `stand-in` until it is decoded, and `caption` in the
  // bar; fitted to the view. The same photo again keeps its decoded still and its zoom.
  void showPhoto(const QByteArray& photo, const QImage& standIn, const LargeCaption& caption);
  const QByteArray& photo() const { return photo_; }
  const LargeCaption& caption() const { return caption_; }
  // Whether the still is decoded and shown at full quality. Once the view is hidden (the grid
  // shows again), it lets go of its pictures: no longer.
  bool showsFullQuality() const { return full_; }
  // Why the still cannot be shown, in Chinese, once decoding it failed; empty otherwise.
  const QString& failure() const { return failure_; }
  // Shows a movie's frame over the still, the bar hidden; a null frame brings the still and the
  // bar back.
  void showFrame(const QImage& frame);
  // Whether the bar with the caption shows.
  bool showsBar() const;
  // Shows `lines` in the information panel along the right edge, or takes it away (nothing).
  // Like the bar, it hides while the movie plays.
  void showDetails(const std::optional<std::vector<DetailLine>>& lines);
  bool showsDetails() const;

  // How large the picture shows, as a multiple of its fitted size (1: fitted).
  double zoom() const { return zoom_; }
  // Where the picture's point at the view's centre lies in it, from (0, 0) at its top-left
  // corner to (1, 1) at its bottom-right.
  QPointF centre() const { return centre_; }
  // Zooms by `factor` keeping the picture's point under `at` (in the view) where it is; never
  // smaller than fitted nor larger than eight times the picture's own pixels.
  void zoomBy(double factor, QPointF at);
  // The picture fitted, or at 100% (a pixel of the still to a pixel of the screen), around `at`.
  void toggleFitAndActualSize(QPointF at);

 signals:
  void neighbourRequested(int step);  // -1 the one before, +1 the one after
  void backRequested();
  void playRequested();
  void trashRequested();
  void detailsRequested();
  void holdStarted();
  void holdEnded();

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  // What a worker made of the still `photo`: the picture, or why there is none.
  struct Decoded {
    QImage still;
    QString failure;
    // The longest side of the still itself, which `still` may show smaller.
    int ownLongestSide = 0;
  };
  // Decodes the still shown with its longest side near `longestSide` (0: whole) on a worker.
  void decode(int longestSide);
  void decoded(const QByteArray& photo, const Decoded& decoded);
  // Decodes the still whole once the zoom shows more of its pixels than were decoded.
  void wholeWanted();
  // The zoom at which a pixel of the still itself takes a pixel of the screen.
  double actualSize() const;
  const QImage& picture() const { return frame_.isNull() ? still_ : frame_; }
  // The picture's size fitted to the view, and where it shows at the zoom and centre of now.
  QSizeF fittedSize() const;
  QRectF pictureRect() const;
  // Keeps the picture covering the view where it is larger, centred where it is smaller.
  void keepInView();
  void placeBar();
  // Shows the bar and the panel unless the movie plays.
  void showOverlays();
  void toggleFullScreen();

  QByteArray photo_;
  LargeCaption caption_;
  QImage still_;
  QImage frame_;
  QString failure_;
  bool full_ = false;
  int ownLongestSide_ = 0;
  bool wholeAsked_ = false;
  bool held_ = false;
  double zoom_ = 1;
  QPointF centre_{0.5, 0.5};
  // Where a drag that moves the zoomed picture last was, while it goes on.
  std::optional<QPointF> dragFrom_;
  // What the wheel turned towards the next step, in eighths of a degree.
  int wheelTurned_ = 0;
  QWidget* bar_;
  QLabel* taken_;
  QLabel* name_;
  QLabel* position_;
  QScrollArea* details_;
  bool detailsWanted_ = false;
  TaskQueue& mainQueue_;
  // Last, so it waits for a decoding still running before anything else goes.
  WorkerTasks tasks_;
};

}  // namespace pairwell
