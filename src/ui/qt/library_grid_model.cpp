/*
 * A list model of the library's items for the photo grid, one row per item, whose roles give its
 * name, thumbnail, decode failure, photo and video paths, and id. Thumbnails and failures come
 * from a shared loader: setRowsShown tells it which rows are in view, and its readiness signal
 * becomes dataChanged for the matching visible rows. setItems brings the rows to a new list by one
 * merge walk of single inserts and removes, or by one reset once more than 64 changes are found,
 * then emits sectionsChanged. Drags carry each dragged row's photo and video files.
 */
#include "ui/qt/library_grid_model.h"

#include <algorithm>
#include <unordered_set>

#include "thumbnails/thumbnail_loader.h"
#include "ui/qt/broken_still_mark.h"
#include "ui/qt/files_mime_data.h"

namespace pairwell {
namespace {

// Past this many rows changed, one reset is quicker than a signal per range.
constexpr std::size_t kMostSingleChanges = 64;

QByteArray bytes(const FileLocation& path) {
  return QByteArray::fromStdString(path.native());
}

}  // namespace

LibraryGridModel::LibraryGridModel(FileLocation library, thumbnails::ThumbnailLoader& loader,
                                   QObject* parent)
    : QAbstractListModel(parent), library_(std::move(library)), loader_(loader) {
  connect(&loader_, &thumbnails::ThumbnailLoader::thumbnailReady, this,
          &LibraryGridModel::thumbnailReady);
}

void LibraryGridModel::setRowsShown(int first, int last) {
  // The range is half-open, clamped to the rows there are; a first past the last leaves it empty,
  // and the loader is then told to keep nothing.
  shownFirst_ = std::max(first, 0);
  shownLast_ = std::min(last, rowCount());
  std::unordered_set<QByteArray> shown;
  for (int row = shownFirst_; row < shownLast_; ++row) {
    shown.insert(photoPath(row));
  }
  // What was scrolled away is no longer worth decoding.
  loader_.keepOnly(shown);
}

void LibraryGridModel::thumbnailReady(const QByteArray& photo) {
  // Only rows in view ask for thumbnails; a look at them finds the one that came.
  for (int row = shownFirst_; row < std::min(shownLast_, rowCount()); ++row) {
    if (photoPath(row) == photo) {
      QModelIndex changed = index(row, 0);
      emit dataChanged(changed, changed, {thumbnailRole, failureRole, Qt::ToolTipRole});
    }
  }
}

int LibraryGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QByteArray LibraryGridModel::photoPath(int row) const {
  return bytes(items_[static_cast<std::size_t>(row)].photoPath(library_));
}

QByteArray LibraryGridModel::videoPath(int row) const {
  return bytes(items_[static_cast<std::size_t>(row)].videoPath(library_));
}

QVariant LibraryGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) {
    return {};
  }
  const photos::LibraryItem& item = items_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      return QString::fromStdString(item.photoName);
    case Qt::ToolTipRole: {
      QString failure = loader_.failureOf(photoPath(index.row()));
      // With a failure, the tooltip is the name with the reason on a second line.
      return failure.isEmpty()
                 ? QString::fromStdString(item.photoName)
                 : QString::fromStdString(item.photoName) + QChar('\n') + cannotShowStill(failure);
    }
    case failureRole:
      return loader_.failureOf(photoPath(index.row()));
    case thumbnailRole:
      return loader_.thumbnail(photoPath(index.row()));
    case photoPathRole:
      return photoPath(index.row());
    case videoPathRole:
      return videoPath(index.row());
    case idRole:
      return QVariant::fromValue<qint64>(item.id);
    default:
      return {};
  }
}

Qt::ItemFlags LibraryGridModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractListModel::flags(index);
  return index.isValid() ? flags | Qt::ItemIsDragEnabled : flags;
}

QStringList LibraryGridModel::mimeTypes() const {
  return {QStringLiteral("text/uri-list")};
}

QMimeData* LibraryGridModel::mimeData(const QModelIndexList& indexes) const {
  std::vector<int> rows;
  for (const QModelIndex& index : indexes) {
    if (index.isValid() && index.row() < rowCount()) {
      rows.push_back(index.row());
    }
  }
  // The same row may come in several indexes; sorted and made unique, each row gives its photo and
  // then its video once, in grid order.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  std::vector<FileLocation> files;
  for (int row : rows) {
    files.push_back(items_[static_cast<std::size_t>(row)].photoPath(library_));
    files.push_back(items_[static_cast<std::size_t>(row)].videoPath(library_));
  }
  return files.empty() ? nullptr : filesMimeData(files, FilesHandedOver::drag);
}

int LibraryGridModel::rowOfPhoto(const QByteArray& photo) const {
  for (std::size_t row = 0; row < items_.size(); ++row) {
    if (bytes(items_[row].photoPath(library_)) == photo) {
      return static_cast<int>(row);
    }
  }
  // -1 when no row's photo has that path.
  return -1;
}

void LibraryGridModel::setItems(std::vector<photos::LibraryItem> items) {
  // Both lists are in grid order: one walk finds what went and what came.
  struct Change {
    bool insert;
    // The rows before it are those of the new list by then, the old rows not yet walked follow.
    std::size_t at;
  };
  std::vector<Change> changes;
  std::size_t oldRow = 0;
  std::size_t newRow = 0;
  std::size_t changed = 0;
  // Example: old [A, B, C], new [A, C, D] with B before C: A matches, B is recorded as removed at
  // 1, C matches, D is recorded as inserted at 2; replayed in order, [A, B, C] becomes [A, C] and
  // then [A, C, D].
  while ((oldRow < items_.size() || newRow < items.size()) && changed <= kMostSingleChanges) {
    if (oldRow < items_.size() && newRow < items.size() && items_[oldRow] == items[newRow]) {
      ++oldRow;
      ++newRow;
      continue;
    }
    // Once the new list is walked, every remaining old row goes; otherwise the one earlier in grid
    // order is the one that is not in the other list.
    bool removeOld = newRow == items.size() ||
                     (oldRow < items_.size() && photos::comesBefore(items_[oldRow], items[newRow]));
    changes.push_back({!removeOld, newRow});
    removeOld ? ++oldRow : ++newRow;
    ++changed;
  }
  // The walk stopped early, so the recorded changes are incomplete and are dropped for a reset.
  if (changed > kMostSingleChanges) {
    beginResetModel();
    items_ = std::move(items);
    endResetModel();
    emit sectionsChanged();
    return;
  }
  // Equal lists emit nothing, not even sectionsChanged.
  if (changes.empty()) {
    return;
  }
  for (const Change& change : changes) {
    int row = static_cast<int>(change.at);
    if (change.insert) {
      beginInsertRows({}, row, row);
      // `change.at` is also the item's index in the new list, which stays intact because it is
      // moved only on the reset path.
      items_.insert(items_.begin() + row, items[change.at]);
      endInsertRows();
    } else {
      beginRemoveRows({}, row, row);
      items_.erase(items_.begin() + row);
      endRemoveRows();
    }
  }
  emit sectionsChanged();
}

}  // namespace pairwell
