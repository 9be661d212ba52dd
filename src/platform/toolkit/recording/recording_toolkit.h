#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/alert.h"
#include "platform/toolkit/toolkit.h"
#include "platform/toolkit/view.h"

namespace pairwell::toolkit::recording {

// A toolkit for tests. Nothing is shown: every change made to a control, window, panel, alert or
// the application is appended to one log, in order, as "name.operation(arguments)". Views are
// named by kind and number ("label#3") until a test gives them a name of its own; windows, open
// panels, alerts and the application are "window", "panel", "alert" and "app".
class RecordingToolkit : public Toolkit {
 public:
  std::unique_ptr<ViewPeer> makeViewPeer() override;
  std::unique_ptr<TextFieldPeer> makeTextFieldPeer() override;
  std::unique_ptr<ButtonPeer> makeButtonPeer() override;
  std::unique_ptr<ProgressIndicatorPeer> makeProgressIndicatorPeer() override;
  std::unique_ptr<WindowPeer> makeWindowPeer() override;
  std::unique_ptr<OpenPanelPeer> makeOpenPanelPeer() override;
  std::unique_ptr<AlertPeer> makeAlertPeer() override;
  std::unique_ptr<ApplicationPeer> makeApplicationPeer() override;

  std::vector<std::string>& log() { return log_; }
  void record(std::string entry) { log_.push_back(std::move(entry)); }

  // From now on, `view` appears in the log as `name`.
  static void setName(View& view, std::string name);

  // The open panels shown and not answered yet, oldest first.
  std::size_t pendingOpenPanelCount() const { return pendingPanels_.size(); }
  // Answers the most recently shown open panel as the user would; false when none waits.
  bool answerOpenPanel(ModalResponse response, std::vector<FileURL> urls);

  // Called while an alert is shown, before the user presses its button.
  void onAlert(std::function<void(const AlertContents&)> observer) {
    alertObserver_ = std::move(observer);
  }
  const std::vector<AlertContents>& shownAlerts() const { return shownAlerts_; }

  // The events the application reported to `run`, to drive launching and open-files requests.
  ApplicationEvents* applicationEvents() const { return applicationEvents_; }

 private:
  friend class RecordingOpenPanelPeer;
  friend class RecordingAlertPeer;
  friend class RecordingApplicationPeer;

  std::string nextName(const std::string& kind);

  std::vector<std::string> log_;
  int serial_ = 0;
  std::vector<std::function<void(ModalResponse, std::vector<FileURL>)>*> pendingPanels_;
  std::function<void(const AlertContents&)> alertObserver_;
  std::vector<AlertContents> shownAlerts_;
  ApplicationEvents* applicationEvents_ = nullptr;
};

}  // namespace pairwell::toolkit::recording
