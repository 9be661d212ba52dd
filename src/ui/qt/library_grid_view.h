#pragma once

#include <cstddef>
#include <optional>
#include <utility>

#include <QAbstractItemView>
#include <QImage>

#include "ui/library_grid_layout.h"

namespace pairwell {

class LibraryGridModel;

// The library window's grid: every Live Photo as a square thumbnail with its "实况" badge, under a
// heading per day, laid out by LibraryGridLayout. Only what shows is painted and asked for.
// Keyboard: the arrows, Home/End and the Page keys move the selection and select where they land,
// also when that is where they started (Shift extends it from where it started, Ctrl adds to
// it); Return or a double-click opens the Live Photo (activated); Space asks to play it, Delete to
// move the selection to the Trash. Squares dragged out hand other programs their files (see
// LibraryGridModel::mimeData), with the current square's thumbnail under the pointer.
class LibraryGridView : public QAbstractItemView {
  Q_OBJECT

 public:
  explicit LibraryGridView(QWidget* parent = nullptr);

  void setModel(QAbstractItemModel* model) override;

  QRect visualRect(const QModelIndex& index) const override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  QModelIndex indexAt(const QPoint& point) const override;

  const LibraryGridLayout& layout() const { return layout_; }
  // Where the "实况" badge of `index` sits, in the viewport.
  QRect badgeRect(const QModelIndex& index) const;
  // Shows `frame` in place of the thumbnail of `row` (a playing movie); a null frame ends it.
  void showFrame(int row, const QImage& frame);
  // The row whose movie shows in place of its thumbnail, if any.
  std::optional<int> playingRow() const { return playingRow_; }
  // The rows whose squares show now, [first, last).
  std::pair<std::size_t, std::size_t> rowsInView() const;

 signals:
  void playRequested(QModelIndex index);
  void trashRequested();
  // The pointer rests on the badge of `index`, or (invalid) left it.
  void badgeHovered(QModelIndex index);
  // Other rows may show now: the view was scrolled, resized or laid out again.
  void viewMoved();

 protected:
  QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
  int horizontalOffset() const override { return 0; }
  int verticalOffset() const override;
  bool isIndexHidden(const QModelIndex&) const override { return false; }
  void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
  QRegion visualRegionForSelection(const QItemSelection& selection) const override;
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event) const override;
  void updateGeometries() override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void startDrag(Qt::DropActions supportedActions) override;
  void rowsInserted(const QModelIndex& parent, int start, int end) override;
  void reset() override;

 private:
  void relayOut();
  QRect toViewport(const GridRect& rect) const;
  LibraryGridModel* gridModel() const;

  LibraryGridLayout layout_;
  std::optional<int> playingRow_;
  QImage playingFrame_;
  QPersistentModelIndex hoveredBadge_;
};

}  // namespace pairwell
