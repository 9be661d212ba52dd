/*
 * Turns drags of local files into file locations and draws the drop panel. A drag enter lights the
 * panel, and a leave or a drop puts it back at rest. The drop itself goes through droppedFiles
 * before the locations reach the delegate. The highlight flag drives both painted colours.
 */
#include "ui/qt/drop_zone_view.h"

#include <algorithm>

#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/qt/system_colors.h"

namespace pairwell {
namespace {

// A file URL counts as local only with no host or "localhost"; one naming another host does not.
bool isLocalFile(const QUrl& url) {
  return url.scheme() == QLatin1String("file") &&
         (url.host().isEmpty() || url.host() == QLatin1String("localhost"));
}

// Plain text, so the wording never renders as markup; the label's own font is kept, with only its
// pixel size and weight changed.
QLabel* centredLabel(const char* text, int pixelSize, QFont::Weight weight, QWidget* parent) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignCenter);
  QFont font = label->font();
  font.setPixelSize(pixelSize);
  font.setWeight(weight);
  label->setFont(font);
  return label;
}

}  // namespace

std::optional<std::vector<FileLocation>> droppedFiles(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) {
    return std::nullopt;
  }
  std::vector<FileLocation> files;
  for (const QUrl& url : data->urls()) {
    if (!isLocalFile(url)) {
      return std::nullopt;
    }
    // Decoded from the URL's own percent-encoding, not through text: a name that is not UTF-8
    // keeps its bytes.
    QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    files.emplace_back(path.toStdString());
  }
  // A URL list that is present but empty yields no files, and so nullopt as well.
  if (files.empty()) {
    return std::nullopt;
  }
  return files;
}

DropZoneView::DropZoneView(QWidget* parent)
    : QWidget(parent),
      titleLabel_(
          centredLabel("把实况 ZIP、文件夹，或 JPG＋MOV 拖到这里", 17, QFont::DemiBold, this)),
      detailLabel_(centredLabel("工具会自动配对并写入“照片”", 13, QFont::Normal, this)) {
  setAcceptDrops(true);
  titleLabel_->setObjectName(QStringLiteral("dropZoneTitle"));
  detailLabel_->setObjectName(QStringLiteral("dropZoneDetail"));
  QPalette detailPalette = detailLabel_->palette();
  detailPalette.setColor(QPalette::WindowText, colors::secondaryLabel(detailPalette));
  detailLabel_->setPalette(detailPalette);

  // The title's middle sits 13 above the panel's and the detail line starts 10 below the title.
  // The layout centres the two lines as a block, whose middle lies (10 + d) / 2 below the title's
  // (d: the detail line's height); a top margin d - 16 larger than the bottom one puts the title's
  // middle 13 above the panel's.
  int shift = detailLabel_->sizeHint().height() - 16;
  auto* lines = new QVBoxLayout(this);
  lines->setContentsMargins(0, std::max(shift, 0), 0, std::max(-shift, 0));
  lines->setSpacing(0);
  lines->addStretch(1);
  lines->addWidget(titleLabel_);
  lines->addSpacing(10);
  lines->addWidget(detailLabel_);
  lines->addStretch(1);
}

QColor DropZoneView::borderColor() const {
  return highlighted_ ? colors::accent(palette()) : colors::separator(palette());
}

QColor DropZoneView::backgroundColor() const {
  QColor color = highlighted_ ? colors::accent(palette()) : colors::controlBackground(palette());
  // A faint accent wash (8% opacity) while highlighted; at rest the control background is mostly
  // opaque (65%).
  color.setAlphaF(highlighted_ ? 0.08F : 0.65F);
  return color;
}

void DropZoneView::setHighlighted(bool highlighted) {
  highlighted_ = highlighted;
  update();
}

void DropZoneView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath outline;
  outline.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
  painter.fillPath(outline, backgroundColor());
  // The border lies inside the bounds.
  const double inset = borderWidth / 2.0;
  QPainterPath border;
  // The corner radius shrinks by the same inset, so the stroke's middle follows the fill's rounded
  // edge.
  border.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), cornerRadius - inset,
                        cornerRadius - inset);
  painter.strokePath(border, QPen(borderColor(), borderWidth));
}

void DropZoneView::dragEnterEvent(QDragEnterEvent* event) {
  const QMimeData* data = event->mimeData();
  const QList<QUrl> urls = data != nullptr ? data->urls() : QList<QUrl>();
  // Taken when at least one URL is local, even if others are not; the drop is stricter and may
  // still be refused.
  if (std::none_of(urls.begin(), urls.end(), isLocalFile)) {
    event->ignore();
    return;
  }
  setHighlighted(true);
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void DropZoneView::dragMoveEvent(QDragMoveEvent* event) {
  // Keeps offering a copy at every position, since the enter event has already decided whether the
  // drag is taken.
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void DropZoneView::dragLeaveEvent(QDragLeaveEvent*) {
  setHighlighted(false);
}

void DropZoneView::dropEvent(QDropEvent* event) {
  // Cleared before the data is checked, so a refused drop also leaves the panel at rest.
  setHighlighted(false);
  std::optional<std::vector<FileLocation>> files = droppedFiles(event->mimeData());
  if (!files) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  // With an expired delegate, an accepted drop does nothing further.
  if (std::shared_ptr<DropZoneDelegate> delegate = delegate_.lock()) {
    delegate->dropZone(*files);
  }
}

}  // namespace pairwell
