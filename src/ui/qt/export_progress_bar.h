#pragma once

#include <QWidget>

#include "ui/library_view.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace pairwell {

// An export under way, in a row under the library window's grid: what it says ("正在导出：3/12"),
// a bar, and a "取消" button.
class ExportProgressBar : public QWidget {
  Q_OBJECT

 public:
  explicit ExportProgressBar(QWidget* parent = nullptr);

  // Shows `shown`.
  void showProgress(const ExportShown& shown);

  QLabel* label() const { return label_; }
  QProgressBar* bar() const { return bar_; }
  QPushButton* cancelButton() const { return cancel_; }

 signals:
  void cancelRequested();

 private:
  QLabel* label_;
  QProgressBar* bar_;
  QPushButton* cancel_;
};

}  // namespace pairwell
