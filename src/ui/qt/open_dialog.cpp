#include "ui/qt/open_dialog.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>

namespace pairwell {
namespace {

// The names in the dialog's name field: one name, or several in double quotes as the dialog
// writes them when several items are selected ("a.jpg" "b.mov").
QStringList namesIn(const QString& text) {
  if (!text.contains(u'"')) {
    return {text};
  }
  QStringList names;
  static const QRegularExpression quoted(QStringLiteral("\"([^\"]*)\""));
  for (const QRegularExpressionMatch& match : quoted.globalMatch(text)) {
    names.append(match.captured(1));
  }
  return names;
}

}  // namespace

OpenDialog::OpenDialog(QWidget* parent, const QString& title, const QString& prompt)
    : QFileDialog(parent, title) {
  // Qt's own dialog, the one that can confirm folders and files together.
  setOption(QFileDialog::DontUseNativeDialog);
  setFileMode(QFileDialog::ExistingFiles);
  setLabelText(QFileDialog::Accept, prompt);
}

void OpenDialog::accept() {
  // The stock dialog opens a selected folder instead of confirming it, so what exists is
  // confirmed here as it is. Only what the name field names counts: while a path is typed, the
  // stock dialog also selects the folders passed on the way, and those were never chosen.
  QStringList files;
  const auto* nameField = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (nameField != nullptr && !nameField->text().trimmed().isEmpty()) {
    for (const QString& name : namesIn(nameField->text())) {
      files.append(QFileInfo(name).isAbsolute() ? name : directory().filePath(name));
    }
  } else {
    files = selectedFiles();
  }
  bool allExist =
      !files.isEmpty() && std::all_of(files.begin(), files.end(),
                                      [](const QString& file) { return QFileInfo::exists(file); });
  if (allExist) {
    chosen_ = files;
    QDialog::accept();
    return;
  }
  // Anything else gets the stock handling: a warning, or the folder opened.
  QFileDialog::accept();
}

std::vector<FileLocation> OpenDialog::chosenFiles() const {
  std::vector<FileLocation> files;
  for (const QString& file : chosen_.isEmpty() ? selectedFiles() : chosen_) {
    files.emplace_back(QFile::encodeName(file).toStdString());
  }
  return files;
}

}  // namespace pairwell
