#include "ui/qt/open_dialog.h"

#include <algorithm>

#include <QFile>
#include <QFileInfo>

namespace pairwell {

OpenDialog::OpenDialog(QWidget* parent, const QString& title, const QString& prompt)
    : QFileDialog(parent, title) {
  // Qt's own dialog, the one that can confirm folders and files together.
  setOption(QFileDialog::DontUseNativeDialog);
  setFileMode(QFileDialog::ExistingFiles);
  setLabelText(QFileDialog::Accept, prompt);
}

void OpenDialog::accept() {
  // The stock dialog opens a selected folder instead of confirming it. Whatever exists is
  // confirmed as it is; anything else gets the stock handling (a warning, or completion).
  const QStringList files = selectedFiles();
  bool allExist =
      !files.isEmpty() && std::all_of(files.begin(), files.end(),
                                      [](const QString& file) { return QFileInfo::exists(file); });
  if (allExist) {
    QDialog::accept();
    return;
  }
  QFileDialog::accept();
}

std::vector<FileLocation> OpenDialog::chosenFiles() const {
  std::vector<FileLocation> files;
  for (const QString& file : selectedFiles()) {
    files.emplace_back(QFile::encodeName(file).toStdString());
  }
  return files;
}

}  // namespace pairwell
