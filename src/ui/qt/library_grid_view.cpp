/*
 * Draws the library grid and handles its mouse, keyboard and drag input, using LibraryGridLayout
 * for every position. The layout works in content coordinates, where y runs down the whole grid;
 * the vertical scroll bar's value is the offset between those and the viewport, and toViewport and
 * indexAt convert between them. relayOut rebuilds the layout from the model's items and day
 * sections whenever rows or sections change, and resizes only reset its width. Each change of what
 * is in view emits viewMoved, so that thumbnails are asked for the shown rows alone. showFrame
 * lets one row paint a movie frame in place of its thumbnail until a null frame ends it.
 */
#include "ui/qt/library_grid_view.h"

#include <QDrag>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include "ui/qt/broken_still_mark.h"
#include "ui/qt/library_grid_model.h"

namespace pairwell {
namespace {

constexpr int kBadgeMargin = 6;

// The middle square of `image`, as large as it goes.
QRect centreSquare(const QImage& image) {
  // A 400×300 image gives side 300 and the square (50, 0, 300, 300); a 300×400 one gives (0, 50,
  // 300, 300).
  int side = std::min(image.width(), image.height());
  return {(image.width() - side) / 2, (image.height() - side) / 2, side, side};
}

}  // namespace

LibraryGridView::LibraryGridView(QWidget* parent) : QAbstractItemView(parent) {
  // Single squares are selected, with Shift and Ctrl extending or adding. Items are never edited,
  // and drags only leave the view, as copies.
  setSelectionMode(ExtendedSelection);
  setSelectionBehavior(SelectItems);
  setEditTriggers(NoEditTriggers);
  setMouseTracking(true);
  setDragEnabled(true);
  setDragDropMode(DragOnly);
  setDefaultDropAction(Qt::CopyAction);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // paintEvent fills the whole updated area with the Base colour first, so Qt need not clear it
  // beforehand.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  // Scrolling changes which rows show, so the model's shown range has to follow each scroll bar
  // move.
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &LibraryGridView::viewMoved);
}

std::pair<std::size_t, std::size_t> LibraryGridView::rowsInView() const {
  // Both ends are in content coordinates: the viewport's top and bottom shifted by the scroll
  // offset.
  return layout_.itemsBetween(verticalOffset(), verticalOffset() + viewport()->height());
}

LibraryGridModel* LibraryGridView::gridModel() const {
  // This assumes the model is a LibraryGridModel; setModel relies on the same assumption when it
  // connects sectionsChanged.
  return static_cast<LibraryGridModel*>(model());
}

void LibraryGridView::setModel(QAbstractItemModel* model) {
  QAbstractItemView::setModel(model);
  auto* grid = static_cast<LibraryGridModel*>(model);
  connect(grid, &LibraryGridModel::sectionsChanged, this, &LibraryGridView::relayOut);
  relayOut();
}

void LibraryGridView::relayOut() {
  if (gridModel() == nullptr) {
    return;
  }
  const std::vector<photos::LibraryItem>& items = gridModel()->items();
  layout_.setSections(daySectionStarts(items), items.size());
  layout_.setWidth(viewport()->width());
  // Row numbers may now mean other Live Photos, so any frame shown for the old playing row is
  // forgotten.
  playingRow_.reset();
  updateGeometries();
  viewport()->update();
  // The layout and scroll range may now show other rows, so listeners can ask for their
  // thumbnails.
  emit viewMoved();
}

void LibraryGridView::reset() {
  QAbstractItemView::reset();
  relayOut();
}

void LibraryGridView::rowsInserted(const QModelIndex& parent, int start, int end) {
  QAbstractItemView::rowsInserted(parent, start, end);
  relayOut();
}

void LibraryGridView::resizeEvent(QResizeEvent* event) {
  QAbstractItemView::resizeEvent(event);
  // A new width can change the number of columns and so every square's place. The playing row
  // stays, because the rows themselves are unchanged.
  layout_.setWidth(viewport()->width());
  updateGeometries();
  emit viewMoved();
}

void LibraryGridView::updateGeometries() {
  QScrollBar* bar = verticalScrollBar();
  // The scroll range ends where the content's bottom meets the viewport's bottom, and is 0 when
  // everything fits. For example, content 1000 high in a 680 viewport scrolls from 0 to 320.
  bar->setRange(0, std::max(0, layout_.contentHeight() - viewport()->height()));
  bar->setPageStep(viewport()->height());
  bar->setSingleStep(layout_.metrics().cellSide / 2);
  QAbstractItemView::updateGeometries();
}

int LibraryGridView::verticalOffset() const {
  return verticalScrollBar()->value();
}

QRect LibraryGridView::toViewport(const GridRect& rect) const {
  return {rect.x, rect.y - verticalOffset(), rect.width, rect.height};
}

QRect LibraryGridView::visualRect(const QModelIndex& index) const {
  // The layout can lag behind the model until relayOut runs, so rows it does not yet know have no
  // rectangle.
  if (!index.isValid() || static_cast<std::size_t>(index.row()) >= layout_.itemCount()) {
    return {};
  }
  return toViewport(layout_.itemRect(static_cast<std::size_t>(index.row())));
}

QRect LibraryGridView::badgeRect(const QModelIndex& index) const {
  QRect cell = visualRect(index);
  QFontMetrics metrics(font());
  // The badge's label is measured in the view's font, with 10 pixels added to its width and 4 to
  // its height. It sits kBadgeMargin pixels in from the cell's top-left corner.
  QSize size(metrics.horizontalAdvance(QString::fromUtf8("实况")) + 10, metrics.height() + 4);
  return {cell.x() + kBadgeMargin, cell.y() + kBadgeMargin, size.width(), size.height()};
}

void LibraryGridView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  QRect rect = visualRect(index);
  if (!rect.isValid()) {
    return;
  }
  // Above the first row of a day its heading shows too.
  std::size_t row = static_cast<std::size_t>(index.row());
  std::size_t section = layout_.sectionOf(row);
  int top = rect.top();
  // A row is on the first line of its day when fewer than columns() items come before it in that
  // day. For example, with 5 columns and a day starting at item 20, row 23 gives 3 < 5, so the
  // day's heading scrolls into view as well.
  if (row - layout_.firstItemOf(section) < static_cast<std::size_t>(layout_.columns())) {
    top = toViewport(layout_.headerRect(section)).top();
  }
  QScrollBar* bar = verticalScrollBar();
  if (hint == PositionAtCenter) {
    // The square's centre is brought to the middle of the viewport, whether or not it was already
    // visible.
    bar->setValue(bar->value() + rect.center().y() - viewport()->height() / 2);
  } else if (top < 0 || hint == PositionAtTop) {
    // This leaves one spacing of gap above the heading or square.
    bar->setValue(bar->value() + top - layout_.metrics().spacing);
  } else if (rect.bottom() > viewport()->height() || hint == PositionAtBottom) {
    // QRect::bottom() is inclusive, hence the +1. Scrolling by this much puts the square's lower
    // edge one spacing above the viewport's bottom.
    bar->setValue(bar->value() + rect.bottom() - viewport()->height() + layout_.metrics().spacing +
                  1);
  }
}

QModelIndex LibraryGridView::indexAt(const QPoint& point) const {
  if (model() == nullptr) {
    return {};
  }
  // The point is in viewport coordinates, and the layout takes content y, hence the offset.
  std::optional<std::size_t> item = layout_.itemAt(point.x(), point.y() + verticalOffset());
  return item ? model()->index(static_cast<int>(*item), 0) : QModelIndex();
}

QModelIndex LibraryGridView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers) {
  if (model() == nullptr || model()->rowCount() == 0) {
    return {};
  }
  QModelIndex current = currentIndex();
  if (!current.isValid()) {
    // Without a current square, every key lands on the first one.
    return model()->index(0, 0);
  }
  auto row = static_cast<std::size_t>(current.row());
  // Horizontal moves stop at the first and last squares rather than wrapping. Vertical and page
  // moves are left to the layout, which knows the lines and day gaps.
  std::size_t last = layout_.itemCount() - 1;
  switch (cursorAction) {
    case MoveLeft:
    case MovePrevious:
      row = row > 0 ? row - 1 : 0;
      break;
    case MoveRight:
    case MoveNext:
      row = std::min(row + 1, last);
      break;
    case MoveUp:
      row = layout_.above(row);
      break;
    case MoveDown:
      row = layout_.below(row);
      break;
    case MovePageUp:
      row = layout_.pageAbove(row, viewport()->height());
      break;
    case MovePageDown:
      row = layout_.pageBelow(row, viewport()->height());
      break;
    case MoveHome:
      row = 0;
      break;
    case MoveEnd:
      row = last;
      break;
  }
  return model()->index(static_cast<int>(row), 0);
}

QItemSelectionModel::SelectionFlags LibraryGridView::selectionCommand(const QModelIndex& index,
                                                                      const QEvent* event) const {
  // Ctrl with a moving key adds the square it moves to, rather than only moving the focus.
  if (event != nullptr && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<const QKeyEvent*>(event);
    // Ctrl+Space is left to Qt to toggle the square, and a press of Ctrl alone moves nothing.
    bool moving = key->key() != Qt::Key_Space && key->key() != Qt::Key_Control;
    // Only Ctrl exactly: Ctrl+Shift and the rest keep Qt's own commands.
    if (moving && key->modifiers() == Qt::ControlModifier) {
      return QItemSelectionModel::Select;
    }
  }
  return QAbstractItemView::selectionCommand(index, event);
}

void LibraryGridView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
  QRect normalized = rect.normalized();
  // The rows whose lines cross the rubber band vertically are the candidates, found by the layout.
  // Bottom is inclusive, so +1 makes the end exclusive. The intersects test below then drops
  // candidates outside the band horizontally.
  auto [first, last] = layout_.itemsBetween(normalized.top() + verticalOffset(),
                                            normalized.bottom() + verticalOffset() + 1);
  QItemSelection selection;
  for (std::size_t row = first; row < last; ++row) {
    QModelIndex index = model()->index(static_cast<int>(row), 0);
    if (visualRect(index).intersects(normalized)) {
      selection.merge(QItemSelection(index, index), QItemSelectionModel::Select);
    }
  }
  selectionModel()->select(selection, command);
}

QRegion LibraryGridView::visualRegionForSelection(const QItemSelection& selection) const {
  QRegion region;
  // Rows scrolled out of sight add nothing; each shown square adds its rectangle grown by 2 pixels
  // on every side.
  QRect shown = viewport()->rect();
  for (const QItemSelectionRange& range : selection) {
    for (int row = range.top(); row <= range.bottom(); ++row) {
      QRect rect = visualRect(model()->index(row, 0));
      if (rect.intersects(shown)) {
        region += rect.adjusted(-2, -2, 2, 2);
      }
    }
  }
  return region;
}

void LibraryGridView::keyPressEvent(QKeyEvent* event) {
  QModelIndex current = currentIndex();
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (current.isValid()) {
        // Return is consumed here, so it never reaches Qt's own handling; with no current square
        // it does nothing.
        emit activated(current);
      }
      return;
    case Qt::Key_Space:
      if (current.isValid() && event->modifiers() == Qt::NoModifier) {
        // Space with any modifier falls through to Qt, which is where Ctrl+Space toggles the
        // square.
        emit playRequested(current);
        return;
      }
      break;
    case Qt::Key_Delete:
      // Delete is consumed even when nothing is selected, in which case it asks for nothing.
      if (!selectionModel()->selectedIndexes().isEmpty()) {
        emit trashRequested();
      }
      return;
    default:
      break;
  }
  // A move that lands where it started (Home on the first square) changes nothing in Qt's own
  // handling; it still selects where it landed, as every other move does.
  static const std::pair<int, CursorAction> kMoves[] = {
      {Qt::Key_Left, MoveLeft},     {Qt::Key_Right, MoveRight},      {Qt::Key_Up, MoveUp},
      {Qt::Key_Down, MoveDown},     {Qt::Key_Home, MoveHome},        {Qt::Key_End, MoveEnd},
      {Qt::Key_PageUp, MovePageUp}, {Qt::Key_PageDown, MovePageDown}};
  for (const auto& [key, action] : kMoves) {
    // Shift moves and moves without a current square are left entirely to Qt.
    if (event->key() != key || (event->modifiers() & Qt::ShiftModifier) != 0 ||
        !current.isValid()) {
      continue;
    }
    // Only a move that stays put is handled here. For example, Home on square 0 reselects square 0
    // with the same command a real move would get; any other move goes to Qt.
    if (moveCursor(action, event->modifiers()) == current) {
      selectionModel()->setCurrentIndex(current, selectionCommand(current, event));
      event->accept();
      return;
    }
  }
  QAbstractItemView::keyPressEvent(event);
}

void LibraryGridView::mouseMoveEvent(QMouseEvent* event) {
  // Qt's handling (rubber band, drag start) runs first. The badge is then hit-tested at the
  // pointer's viewport position.
  QAbstractItemView::mouseMoveEvent(event);
  QModelIndex index = indexAt(event->position().toPoint());
  QModelIndex onBadge = index.isValid() && badgeRect(index).contains(event->position().toPoint())
                            ? index
                            : QModelIndex();
  // The signal fires only on change. The index is persistent, so it follows the row if rows move
  // while the pointer rests.
  if (onBadge != QModelIndex(hoveredBadge_)) {
    hoveredBadge_ = onBadge;
    emit badgeHovered(onBadge);
  }
}

void LibraryGridView::leaveEvent(QEvent* event) {
  QAbstractItemView::leaveEvent(event);
  if (hoveredBadge_.isValid()) {
    hoveredBadge_ = QModelIndex();
    emit badgeHovered(QModelIndex());
  }
}

void LibraryGridView::startDrag(Qt::DropActions supportedActions) {
  QModelIndexList indexes = selectionModel()->selectedIndexes();
  // The whole selection is dragged, not only the square under the pointer. Without mime data from
  // the model no drag starts.
  QMimeData* files = model()->mimeData(indexes);
  if (files == nullptr) {
    return;
  }
  auto* drag = new QDrag(this);
  drag->setMimeData(files);
  // The drag image is the current square's thumbnail, centre-cropped and scaled to 96×96. While
  // that thumbnail is not loaded, the drag has no image.
  QImage thumbnail = currentIndex().data(LibraryGridModel::thumbnailRole).value<QImage>();
  if (!thumbnail.isNull()) {
    QImage square = thumbnail.copy(centreSquare(thumbnail));
    drag->setPixmap(
        QPixmap::fromImage(square.scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  }
  // If the caller does not allow copying, the allowed actions are empty.
  drag->exec(supportedActions & Qt::CopyAction, Qt::CopyAction);
}

void LibraryGridView::showFrame(int row, const QImage& frame) {
  std::optional<int> before = playingRow_;
  playingRow_ = frame.isNull() ? std::nullopt : std::optional<int>(row);
  playingFrame_ = frame;
  // The row that stopped playing and the row now playing are both repainted, which covers a change
  // of row and the end of playing. A row at or beyond rowCount is no longer painted.
  for (std::optional<int> changed : {before, playingRow_}) {
    if (changed && model() != nullptr && *changed < model()->rowCount()) {
      viewport()->update(visualRect(model()->index(*changed, 0)));
    }
  }
}

void LibraryGridView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  QPalette colours = palette();
  painter.fillRect(event->rect(), colours.color(QPalette::Base));
  if (model() == nullptr) {
    return;
  }
  // The dirty rectangle in content coordinates, with bottom made exclusive.
  int top = verticalOffset() + event->rect().top();
  int bottom = verticalOffset() + event->rect().bottom() + 1;

  QFont headingFont = font();
  headingFont.setWeight(QFont::Bold);
  // When the font's size is set in points, pixelSize() is -1, so the heading gets 15 pixels.
  headingFont.setPixelSize(std::max(15, font().pixelSize() + 2));
  painter.setFont(headingFont);
  painter.setPen(colours.color(QPalette::Text));
  auto [firstSection, lastSection] = layout_.sectionsBetween(top, bottom);
  for (std::size_t section = firstSection; section < lastSection; ++section) {
    QRect header = toViewport(layout_.headerRect(section));
    // Each heading shows the day of its section's first item.
    const photos::LibraryItem& first = gridModel()->items()[layout_.firstItemOf(section)];
    painter.drawText(header.adjusted(2, 0, 0, -4), Qt::AlignLeft | Qt::AlignBottom,
                     QString::fromStdString(dayHeading(first.day)));
  }

  QFont badgeFont = font();
  badgeFont.setPixelSize(11);
  badgeFont.setWeight(QFont::DemiBold);
  auto [first, last] = layout_.itemsBetween(top, bottom);
  QItemSelectionModel* selection = selectionModel();
  QModelIndex current = currentIndex();
  for (std::size_t row = first; row < last; ++row) {
    QModelIndex index = model()->index(static_cast<int>(row), 0);
    QRect cell = visualRect(index);
    // The playing row shows the movie's current frame instead of its thumbnail.
    QImage picture = playingRow_ == static_cast<int>(row)
                         ? playingFrame_
                         : index.data(LibraryGridModel::thumbnailRole).value<QImage>();
    if (picture.isNull()) {
      // Until its thumbnail arrives, or when it cannot be had, a square is a slightly darkened
      // placeholder. The broken-still mark, a third of the cell wide, appears only when the model
      // reports why the still fails.
      painter.fillRect(cell, colours.color(QPalette::AlternateBase).darker(105));
      if (!index.data(LibraryGridModel::failureRole).toString().isEmpty()) {
        drawBrokenStillMark(painter, cell, *style(), cell.width() / 3);
      }
    } else {
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      // The centre square of the picture is stretched to fill the cell, so thumbnails that are not
      // square are cropped, not letterboxed.
      painter.drawImage(cell, picture, centreSquare(picture));
    }
    // The badge: a translucent rounded label in the top-left corner.
    QRect badge = badgeRect(index);
    QPainterPath rounded;
    rounded.addRoundedRect(badge, 4, 4);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(rounded, QColor(0, 0, 0, 110));
    painter.setFont(badgeFont);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, QString::fromUtf8("实况"));
    // Antialiasing is switched off again, so the frames below are drawn without it.
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (selection != nullptr && selection->isSelected(index)) {
      // The selection frame is a 4-pixel line inset by 2, so it covers the cell's outer 4 pixels.
      painter.setPen(QPen(colours.color(QPalette::Highlight), 4));
      painter.drawRect(cell.adjusted(2, 2, -2, -2));
    }
    // The dashed focus frame appears only while the view has keyboard focus.
    if (index == current && hasFocus()) {
      painter.setPen(QPen(colours.color(QPalette::Highlight).lighter(130), 1, Qt::DashLine));
      painter.drawRect(cell.adjusted(0, 0, -1, -1));
    }
  }
}

}  // namespace pairwell
