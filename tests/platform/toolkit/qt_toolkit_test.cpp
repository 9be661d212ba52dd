/*
 * Tests the Qt toolkit: how openFilesRequest picks paths out of command-line arguments, how
 * QtMainQueue orders tasks, and how OpenPanel and Alert appear as real QFileDialog and QMessageBox
 * widgets. The panel and alert tests find the shown widget and answer it as a user would. All of
 * them rely on the process's application object being a QApplication.
 */
#include "platform/toolkit/qt/qt_toolkit.h"

#include <atomic>
#include <filesystem>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "platform/toolkit/alert.h"
#include "platform/toolkit/open_panel.h"
#include "platform/toolkit/qt/qt_main_queue.h"
#include "support/temporary_folder.h"

namespace pairwell::toolkit::qt {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

QApplication& application() {
  // static_cast does no check, so anything other than a QApplication here is undefined behaviour.
  return *static_cast<QApplication*>(QCoreApplication::instance());
}

TEST(OpenFilesRequestTest, TakesPathsAndSkipsOptions) {
  struct Row {
    const char* name;
    QStringList arguments;
    std::vector<std::string> paths;
  };
  // The first argument is the program name and is skipped. Arguments that start with "-" are
  // skipped until a "--", after which everything counts as a path, including a later "--".
  // Non-ASCII names come back unchanged.
  const Row rows[] = {
      {"no arguments", {"pairwell"}, {}},
      {"paths in order", {"pairwell", "/a/b.zip", "c.JPG"}, {"/a/b.zip", "c.JPG"}},
      {"options skipped", {"pairwell", "--scan", "/a", "-x"}, {"/a"}},
      {"after a double dash", {"pairwell", "--", "-odd.zip", "--"}, {"-odd.zip", "--"}},
      {"Chinese names", {"pairwell", "/照片/实况.zip"}, {"/照片/实况.zip"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(openFilesRequest(row.arguments), row.paths);
  }
}

TEST(QtMainQueueTest, RunsTasksLaterOnTheMainThreadInOrder) {
  QtMainQueue queue;
  std::vector<int> ran;
  std::atomic<bool> wrongThread = false;
  const std::thread::id mainThread = std::this_thread::get_id();
  auto task = [&](int number) {
    return [&, number] {
      wrongThread = wrongThread || std::this_thread::get_id() != mainThread;
      ran.push_back(number);
    };
  };

  queue.async(task(1));
  std::thread worker([&] { queue.async(task(2)); });
  worker.join();
  // Even a task submitted from another thread waits for the main thread's event loop.
  EXPECT_THAT(ran, IsEmpty()) << "a task never runs inside async";

  QCoreApplication::processEvents();
  EXPECT_THAT(ran, ElementsAre(1, 2));
  EXPECT_FALSE(wrongThread);
}

class QtToolkitTest : public ::testing::Test {
 protected:
  // The visible file dialog, if one is shown.
  static QFileDialog* shownFileDialog() {
    // Returns the first visible QFileDialog among the top-level widgets. A hidden leftover dialog
    // does not count.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* dialog = dynamic_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
        return dialog;
      }
    }
    return nullptr;
  }

  // Built from the running application and owned by each test.
  QtToolkit toolkit{application()};
  testing::TemporaryFolder folder;
};

TEST_F(QtToolkitTest, OpenPanelShowsTheRealFileDialogAndConfirmsAFolder) {
  auto chosen = folder.makeFolder("package");
  std::optional<ModalResponse> response;
  auto panel = OpenPanel::openPanel(toolkit);
  panel->setTitle("选择实况 ZIP、文件夹，或 JPG＋MOV");
  panel->setPrompt("导入");
  panel->setAllowsMultipleSelection(true);
  panel->setCanChooseDirectories(true);
  panel->setCanChooseFiles(true);
  panel->setResolvesAliases(true);
  panel->beginWithCompletionHandler([&response](ModalResponse answer) { response = answer; });

  // beginWithCompletionHandler shows a non-modal dialog and returns, so the dialog can be looked
  // up right away.
  QFileDialog* dialog = shownFileDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle().toStdString(), "选择实况 ZIP、文件夹，或 JPG＋MOV");
  EXPECT_EQ(dialog->labelText(QFileDialog::Accept).toStdString(), "导入");
  // The expected mode is ExistingFiles even though folders may be chosen; the folder below is
  // picked through selectFile.
  EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
  // setResolvesAliases(true) shows up as this option being left off.
  EXPECT_FALSE(dialog->testOption(QFileDialog::DontResolveSymlinks));
  EXPECT_FALSE(dialog->isModal()) << "the panel is shown on its own";
  EXPECT_FALSE(response) << "begin returns before the user answers";

  dialog->setDirectory(QString::fromStdString(folder.path().string()));
  dialog->selectFile(QString::fromStdString(chosen.string()));
  // Calls the dialog's accept slot by name, directly, as its Open button would.
  QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
  // The completion handler runs only once events are processed.
  QCoreApplication::processEvents();
  EXPECT_EQ(response, ModalResponse::ok);
  EXPECT_THAT(panel->URLs(), ElementsAre(chosen));
}

TEST_F(QtToolkitTest, CancelledOpenPanelAnswersCancelWithNothingChosen) {
  std::optional<ModalResponse> response;
  auto panel = OpenPanel::openPanel(toolkit);
  panel->beginWithCompletionHandler([&response](ModalResponse answer) { response = answer; });

  ASSERT_NE(shownFileDialog(), nullptr);
  // Rejecting the dialog stands for the user pressing Cancel.
  shownFileDialog()->reject();
  QCoreApplication::processEvents();
  EXPECT_EQ(response, ModalResponse::cancel);
  EXPECT_THAT(panel->URLs(), IsEmpty());
}

TEST_F(QtToolkitTest, AlertIsAModalWarningWithItsTextsAndButtons) {
  Alert alert(toolkit);
  alert.setAlertStyle(AlertStyle::warning);
  alert.setMessageText("导入未完成");
  alert.setInformativeText("不支持的文件：notes.txt");
  alert.addButtonWithTitle("知道了");

  struct Seen {
    QString text, informative;
    QStringList buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::WindowModality modality = Qt::NonModal;
  } seen;
  // runModal blocks in a nested event loop. A zero-delay timer fires inside that loop while the
  // box is the active modal widget, and the ASSERT inside returns from this lambda only.
  QTimer::singleShot(0, [&seen] {
    auto* box = dynamic_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    seen.text = box->text();
    seen.informative = box->informativeText();
    seen.icon = box->icon();
    seen.modality = box->windowModality();
    for (QAbstractButton* button : box->buttons()) {
      seen.buttons << button->text();
    }
    // Clicking the first button ends runModal with alertFirstButtonReturn.
    box->buttons().front()->click();
  });
  EXPECT_EQ(alert.runModal(), ModalResponse::alertFirstButtonReturn);

  EXPECT_EQ(seen.text.toStdString(), "导入未完成");
  EXPECT_EQ(seen.informative.toStdString(), "不支持的文件：notes.txt");
  EXPECT_EQ(seen.buttons, QStringList{"知道了"});
  EXPECT_EQ(seen.icon, QMessageBox::Warning);
  EXPECT_EQ(seen.modality, Qt::ApplicationModal);
}

}  // namespace
}  // namespace pairwell::toolkit::qt
