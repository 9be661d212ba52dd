/*
 * Builds the dialog's radio buttons in one exclusive group, each with its index as its group id,
 * so the picked button's id is its position in the question.
 */
#include "ui/qt/choice_dialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace pairwell {

ChoiceDialog::ChoiceDialog(const ChoiceQuestion& question, QWidget* parent)
    : QDialog(parent), choices_(new QButtonGroup(this)) {
  setWindowTitle(QString::fromStdString(question.title));
  auto* column = new QVBoxLayout(this);
  for (std::size_t index = 0; index < question.choices.size(); ++index) {
    auto* choice = new QRadioButton(QString::fromStdString(question.choices[index]), this);
    choices_->addButton(choice, static_cast<int>(index));
    column->addWidget(choice);
  }
  auto* buttons = new QDialogButtonBox(this);
  confirm_ =
      buttons->addButton(QString::fromStdString(question.confirm), QDialogButtonBox::AcceptRole);
  QPushButton* cancel = buttons->addButton(QString::fromUtf8("取消"), QDialogButtonBox::RejectRole);
  confirm_->setDefault(true);
  // Only the confirm button takes Return, whatever has the keyboard.
  cancel->setAutoDefault(false);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  column->addSpacing(8);
  column->addWidget(buttons);
  // With no choices nothing is picked, and chosen() then reports 0.
  if (!question.choices.empty()) {
    choose(0);
    choices_->button(0)->setFocus();
  }
}

std::size_t ChoiceDialog::chosen() const {
  // checkedId() is -1 while nothing is checked; that is clamped to 0, so an empty question also
  // reads as index 0.
  return static_cast<std::size_t>(std::max(choices_->checkedId(), 0));
}

void ChoiceDialog::choose(std::size_t index) {
  // An index with no button, such as one past the end, leaves the current pick as it is.
  if (QAbstractButton* choice = choices_->button(static_cast<int>(index))) {
    choice->setChecked(true);
  }
}

}  // namespace pairwell
