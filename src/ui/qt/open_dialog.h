#pragma once

#include <vector>

#include <QFileDialog>

#include "base/file_location.h"

class QAbstractItemView;
class QLineEdit;
class QPushButton;

namespace pairwell {

// The file dialog behind the choose button: any number of files and folders of any kind, chosen
// in the list or typed into the name field.
// - What is selected in the list is confirmed as it is, folders too, by the confirm button and by
//   Return; double-clicking a folder opens it.
// - A typed folder is opened, by Return or by the confirm button, as in any file dialog; typed
//   files are confirmed.
// The confirm button always reads the prompt, and the list's columns fit what they show.
class OpenDialog : public QFileDialog {
  Q_OBJECT

 public:
  OpenDialog(QWidget* parent, const QString& title, const QString& prompt);

  void accept() override;

  // What the user chose, in the dialog's order, as the bytes of each path.
  std::vector<FileLocation> chosenFiles() const;

 protected:
  // Return in the list confirms what is selected there; a click or a key there makes the list's
  // selection what the user chose.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Which the user touched last: the list's selection or the name field.
  enum class Source { list, nameField };

  // The paths the name field names, taken against the folder shown.
  QStringList typedFiles() const;
  void keepPrompt();

  QString prompt_;
  QLineEdit* nameField_;
  QPushButton* confirmButton_;
  Source source_ = Source::list;
  // What the confirmation took, once confirmed.
  QStringList chosen_;
};

}  // namespace pairwell
