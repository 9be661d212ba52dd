#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/dragging.h"
#include "platform/toolkit/object.h"
#include "platform/toolkit/toolkit.h"

namespace pairwell::toolkit {

// The file chooser. Make a new one for every use.
class OpenPanel : public Object {
 public:
  explicit OpenPanel(Toolkit& toolkit) : peer_(toolkit.makeOpenPanelPeer()) {}

  static std::shared_ptr<OpenPanel> openPanel(Toolkit& toolkit) {
    return std::make_shared<OpenPanel>(toolkit);
  }

  void setTitle(const std::string& title);
  void setPrompt(const std::string& prompt);
  void setAllowsMultipleSelection(bool allows);
  void setCanChooseDirectories(bool can);
  void setCanChooseFiles(bool can);
  void setResolvesAliases(bool resolves);

  // Shows the panel on its own (not attached to a window) and returns at once. `handler` runs
  // once on the main thread with ModalResponse::ok when the user confirmed a choice; the panel
  // lets go of it afterwards, so a handler may hold the panel.
  void beginWithCompletionHandler(std::function<void(ModalResponse)> handler);

  // The chosen locations, in the panel's order; empty until the user confirmed.
  const std::vector<FileURL>& URLs() const { return urls_; }

 private:
  std::unique_ptr<OpenPanelPeer> peer_;
  OpenPanelSettings settings_;
  std::function<void(ModalResponse)> handler_;
  std::vector<FileURL> urls_;
};

}  // namespace pairwell::toolkit
