#include "ui/qt/open_dialog.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTreeView>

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

// "~" and "~/..." stand for the home folder, as in a shell.
QString withHomeExpanded(const QString& name) {
  if (name == u'~' || name.startsWith(QStringLiteral("~/"))) {
    return QDir::homePath() + name.mid(1);
  }
  return name;
}

bool isFolder(const QString& path) {
  return QFileInfo(path).isDir();
}

}  // namespace

OpenDialog::OpenDialog(QWidget* parent, const QString& title, const QString& prompt)
    : QFileDialog(parent, title), prompt_(prompt) {
  // Qt's own dialog, the one that can confirm folders and files together.
  setOption(QFileDialog::DontUseNativeDialog);
  setFileMode(QFileDialog::ExistingFiles);
  setViewMode(QFileDialog::Detail);
  setLabelText(QFileDialog::Accept, prompt);

  nameField_ = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  confirmButton_ = buttons != nullptr ? buttons->button(QDialogButtonBox::Open) : nullptr;

  // Qt renames the confirm button "Open" while the name field or the selection holds a folder.
  // Connected after Qt's own handlers, these put the prompt back before anything is drawn.
  if (nameField_ != nullptr) {
    connect(nameField_, &QLineEdit::textChanged, this, &OpenDialog::keepPrompt);
    connect(nameField_, &QLineEdit::textEdited, this, [this] { source_ = Source::nameField; });
  }
  connect(this, &QFileDialog::currentChanged, this, &OpenDialog::keepPrompt);
  connect(this, &QFileDialog::directoryEntered, this, &OpenDialog::keepPrompt);
  if (auto* model = findChild<QFileSystemModel*>()) {
    connect(model, &QFileSystemModel::directoryLoaded, this, &OpenDialog::keepPrompt);
  }
  for (auto* view : findChildren<QAbstractItemView*>()) {
    if (view->objectName() != QStringLiteral("listView") &&
        view->objectName() != QStringLiteral("treeView")) {
      continue;
    }
    // What the user does in the list is told from what the dialog selects there by itself as
    // a name is typed (every folder passed on the way) by the user's own clicks and keys.
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
    // The list and the detailed view share one selection model; either may be shown.
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &OpenDialog::keepPrompt);
  }

  // Columns as wide as what they show, the name taking what is left; and room enough for them.
  if (auto* details = findChild<QTreeView*>(QStringLiteral("treeView"))) {
    QHeaderView* header = details->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
  }
  QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
  QSize room = screen != nullptr ? screen->availableSize() * 9 / 10 : QSize(800, 520);
  resize(std::min(800, room.width()), std::min(520, room.height()));
}

QStringList OpenDialog::typedFiles() const {
  QStringList files;
  for (const QString& name : namesIn(nameField_->text().trimmed())) {
    QString expanded = withHomeExpanded(name);
    files.append(QFileInfo(expanded).isAbsolute() ? expanded : directory().filePath(expanded));
  }
  return files;
}

void OpenDialog::accept() {
  const bool typed = nameField_ != nullptr && source_ == Source::nameField &&
                     !nameField_->text().trimmed().isEmpty();
  QStringList files;
  if (typed) {
    files = typedFiles();
    // A typed folder is opened, not imported: "~/" and Return must not take the whole home.
    if (files.size() == 1 && isFolder(files.front())) {
      setDirectory(files.front());
      nameField_->clear();
      source_ = Source::list;
      return;
    }
  } else {
    // What is selected in the list, folders included; the name field leaves folders out and
    // may still show an earlier file, so it counts only when nothing is selected.
    files = selectedFiles();
    if (files.isEmpty() && nameField_ != nullptr && !nameField_->text().trimmed().isEmpty()) {
      files = typedFiles();
    }
  }
  bool allExist =
      !files.isEmpty() && std::all_of(files.begin(), files.end(),
                                      [](const QString& file) { return QFileInfo::exists(file); });
  if (allExist) {
    chosen_ = files;
    QDialog::accept();
    return;
  }
  // Anything else gets the stock handling: a warning that names what is missing.
  QFileDialog::accept();
}

bool OpenDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    // Only the views' viewports are watched for the mouse.
    source_ = Source::list;
  } else if (event->type() == QEvent::KeyPress &&
             qobject_cast<QAbstractItemView*>(watched) != nullptr) {
    source_ = Source::list;
    auto* key = static_cast<QKeyEvent*>(event);
    bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // The view would open a selected folder instead; double-clicking still does. (While a name
    // is being edited in the view, its keys go to the editor, not here.)
    if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      accept();
      return true;
    }
  }
  return QFileDialog::eventFilter(watched, event);
}

void OpenDialog::keepPrompt() {
  if (confirmButton_ != nullptr && confirmButton_->text() != prompt_) {
    confirmButton_->setText(prompt_);
  }
}

std::vector<FileLocation> OpenDialog::chosenFiles() const {
  std::vector<FileLocation> files;
  for (const QString& file : chosen_.isEmpty() ? selectedFiles() : chosen_) {
    files.emplace_back(QFile::encodeName(file).toStdString());
  }
  return files;
}

}  // namespace pairwell
