#include "ui/qt/files_mime_data.h"

#include <QList>
#include <QUrl>

#include "base/percent_encoding.h"

namespace pairwell {

QMimeData* filesMimeData(const std::vector<FileLocation>& files, FilesHandedOver way) {
  QList<QUrl> urls;
  QByteArray copied = "copy";
  for (const FileLocation& file : files) {
    QByteArray uri = QByteArray::fromStdString(fileUri(file.native()));
    // Read as it is encoded: bytes that are no UTF-8 stay escaped, and are written back so.
    urls.append(QUrl::fromEncoded(uri, QUrl::StrictMode));
    copied += '\n' + uri;
  }
  auto* data = new QMimeData;
  data->setUrls(urls);
  if (way == FilesHandedOver::clipboard) {
    data->setData(QStringLiteral("x-special/gnome-copied-files"), copied);
  }
  return data;
}

}  // namespace pairwell
