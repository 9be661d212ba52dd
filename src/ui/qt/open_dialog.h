#pragma once

#include <vector>

#include <QFileDialog>

#include "base/file_location.h"

namespace pairwell {

// The file dialog behind the choose button: any number of files and folders of any kind. A folder
// that is selected or typed is confirmed like a file, by the confirm button and by Return alike,
// instead of being opened; double-clicking a folder still opens it.
class OpenDialog : public QFileDialog {
  Q_OBJECT

 public:
  OpenDialog(QWidget* parent, const QString& title, const QString& prompt);

  void accept() override;

  // What the user chose, in the dialog's order, as the bytes of each path.
  std::vector<FileLocation> chosenFiles() const;

 private:
  // What the confirmation took, once confirmed.
  QStringList chosen_;
};

}  // namespace pairwell
