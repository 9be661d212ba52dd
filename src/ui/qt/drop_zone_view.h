#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QColor>
#include <QWidget>

#include "base/file_location.h"
#include "ui/drop_zone_delegate.h"

class QLabel;
class QMimeData;

namespace pairwell {

// The rounded panel that Live Photo packages are dropped on. It says what to drop in two centred
// lines, lights up in the accent colour while files are dragged over it, and hands every dropped
// location, unfiltered and in one call, to its delegate.
class DropZoneView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int cornerRadius = 18;
  static constexpr int borderWidth = 2;

  explicit DropZoneView(QWidget* parent = nullptr);

  // Held weakly: a delegate that goes away leaves the panel without one.
  void setDelegate(std::weak_ptr<DropZoneDelegate> delegate) { delegate_ = std::move(delegate); }

  bool isHighlighted() const { return highlighted_; }
  // The colours of the current look under the widget's palette.
  QColor borderColor() const;
  QColor backgroundColor() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  // Highlights the panel and offers a copy for any drag that carries a local file.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  // Back to rest, then the dropped files go to the delegate; a drop with anything but local
  // files is refused as a whole.
  void dropEvent(QDropEvent* event) override;

 private:
  void setHighlighted(bool highlighted);

  QLabel* titleLabel_;
  QLabel* detailLabel_;
  bool highlighted_ = false;
  std::weak_ptr<DropZoneDelegate> delegate_;
};

// The local files a drag carries, as the bytes of their paths (percent-encoded names that are
// not UTF-8 keep their bytes); nullopt when it carries no URL or any URL that is not a local file.
std::optional<std::vector<FileLocation>> droppedFiles(const QMimeData* data);

}  // namespace pairwell
