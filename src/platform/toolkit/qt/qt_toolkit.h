#pragma once

#include <string>
#include <vector>

#include <QApplication>
#include <QStringList>
#include <QWidget>

#include "platform/toolkit/toolkit.h"
#include "platform/toolkit/view.h"

namespace pairwell::toolkit::qt {

// The toolkit on Qt 6 Widgets: real windows, widgets, drag and drop, file dialogs and message
// boxes. Use it on the thread that made `application`.
class QtToolkit : public Toolkit {
 public:
  // The paths among the application's arguments (see openFilesRequest) reach the application's
  // delegate as one open-files request right after launching.
  explicit QtToolkit(QApplication& application);

  std::unique_ptr<ViewPeer> makeViewPeer() override;
  std::unique_ptr<TextFieldPeer> makeTextFieldPeer() override;
  std::unique_ptr<ButtonPeer> makeButtonPeer() override;
  std::unique_ptr<ProgressIndicatorPeer> makeProgressIndicatorPeer() override;
  std::unique_ptr<WindowPeer> makeWindowPeer() override;
  std::unique_ptr<OpenPanelPeer> makeOpenPanelPeer() override;
  std::unique_ptr<AlertPeer> makeAlertPeer() override;
  std::unique_ptr<ApplicationPeer> makeApplicationPeer() override;

  // The widget that shows `view`; null when the view has none (any more).
  static QWidget* widgetOf(View& view);

 private:
  QApplication& application_;
};

// The paths to open among a program's arguments (element 0 is the program itself): every
// argument that does not start with "-", and every argument after a "--". Arguments that start
// with "-" are options meant for others and are skipped.
std::vector<std::string> openFilesRequest(const QStringList& arguments);

}  // namespace pairwell::toolkit::qt
