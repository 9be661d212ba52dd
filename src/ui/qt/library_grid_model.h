#pragma once

#include <cstdint>
#include <vector>

#include <QAbstractListModel>

#include "base/file_location.h"
#include "library/library_order.h"

namespace pairwell {

namespace thumbnails {
class ThumbnailLoader;
}

// The Live Photos of the library, one row each in grid order, as the library window's views see
// them. Holds the catalogue's listing and nothing per row besides; thumbnails come from the
// loader, which keeps only what was shown lately: a thumbnail that arrives for a row in view
// changes its data (thumbnailRole), and requests for rows scrolled away are dropped. Rows dragged
// out hand other programs both halves of each Live Photo, as a copy. A still that cannot be shown
// says why in its tooltip.
class LibraryGridModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role {
    thumbnailRole = Qt::UserRole + 1,  // QImage, null until the loader has it
    photoPathRole,                     // QByteArray, absolute
    videoPathRole,                     // QByteArray, absolute
    idRole,                            // qint64, the catalogue's
    failureRole,                       // QString, why the still cannot be shown, or empty
  };

  // The Live Photos of the library in `library`; `loader` must outlive the model.
  LibraryGridModel(FileLocation library, thumbnails::ThumbnailLoader& loader,
                   QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // Drags: the photo and the movie of every row of `indexes`, in grid order, as "text/uri-list"
  // (see filesMimeData), offered to be copied.
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

  // Shows `items` (in grid order) in place of the rows before: the rows that stay keep their
  // selection and current place; rows that went are removed and new ones inserted, one range at
  // a time, or all at once when much changed.
  void setItems(std::vector<photos::LibraryItem> items);

  const std::vector<photos::LibraryItem>& items() const { return items_; }
  const FileLocation& library() const { return library_; }
  QByteArray photoPath(int row) const;
  QByteArray videoPath(int row) const;
  // The row of the Live Photo whose photo is `photo` (absolute), or -1.
  int rowOfPhoto(const QByteArray& photo) const;

  // The rows [first, last) show now: thumbnails are wanted for them alone.
  void setRowsShown(int first, int last);

 signals:
  // The days changed: the views lay out their headings again.
  void sectionsChanged();

 private:
  void thumbnailReady(const QByteArray& photo);

  FileLocation library_;
  thumbnails::ThumbnailLoader& loader_;
  std::vector<photos::LibraryItem> items_;
  int shownFirst_ = 0;
  int shownLast_ = 0;
};

}  // namespace pairwell
