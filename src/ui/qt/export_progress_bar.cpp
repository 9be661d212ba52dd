/*
 * Lays out a label, a thin bar and a cancel button in one row; clicking the button only emits
 * cancelRequested, and stopping the export is left to whoever listens.
 */
#include "ui/qt/export_progress_bar.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace pairwell {

ExportProgressBar::ExportProgressBar(QWidget* parent)
    : QWidget(parent),
      label_(new QLabel(this)),
      bar_(new QProgressBar(this)),
      cancel_(new QPushButton(QString::fromUtf8("取消"), this)) {
  label_->setTextFormat(Qt::PlainText);
  // The bar counts in thousandths, so a fraction becomes its value when multiplied by 1000.
  bar_->setRange(0, 1000);
  bar_->setTextVisible(false);
  bar_->setMaximumHeight(8);
  // The grid keeps the keyboard while an export runs; the button is there for the pointer.
  cancel_->setFocusPolicy(Qt::ClickFocus);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 4, 12, 4);
  row->addWidget(label_);
  row->addWidget(bar_, 1);
  row->addWidget(cancel_);
  connect(cancel_, &QPushButton::clicked, this, &ExportProgressBar::cancelRequested);
}

void ExportProgressBar::showProgress(const ExportShown& shown) {
  label_->setText(QString::fromStdString(shown.text));
  // Fractions outside 0 to 1 are clamped first; 0.25 shows as 250.
  bar_->setValue(static_cast<int>(std::clamp(shown.fraction, 0.0, 1.0) * 1000));
}

}  // namespace pairwell
