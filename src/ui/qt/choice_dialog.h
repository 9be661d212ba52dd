#pragma once

#include <cstddef>
#include <vector>

#include <QDialog>

#include "ui/library_view.h"

class QButtonGroup;
class QPushButton;

namespace pairwell {

// A small dialog that asks a ChoiceQuestion: its choices as radio buttons, the first picked and
// holding the keyboard, the arrow keys moving between them; the confirm button is the default
// (Return) and "取消" (Escape) rejects.
class ChoiceDialog : public QDialog {
  Q_OBJECT

 public:
  ChoiceDialog(const ChoiceQuestion& question, QWidget* parent = nullptr);

  // The index of the choice picked now.
  std::size_t chosen() const;
  // Picks the choice at `index`.
  void choose(std::size_t index);

  QPushButton* confirmButton() const { return confirm_; }

 private:
  QButtonGroup* choices_;
  QPushButton* confirm_;
};

}  // namespace pairwell
