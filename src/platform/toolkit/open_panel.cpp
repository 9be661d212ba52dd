#include "platform/toolkit/open_panel.h"

namespace pairwell::toolkit {

void OpenPanel::setTitle(const std::string& title) {
  settings_.title = title;
  peer_->setTitle(title);
}

void OpenPanel::setPrompt(const std::string& prompt) {
  settings_.prompt = prompt;
  peer_->setPrompt(prompt);
}

void OpenPanel::setAllowsMultipleSelection(bool allows) {
  settings_.allowsMultipleSelection = allows;
  peer_->setAllowsMultipleSelection(allows);
}

void OpenPanel::setCanChooseDirectories(bool can) {
  settings_.canChooseDirectories = can;
  peer_->setCanChooseDirectories(can);
}

void OpenPanel::setCanChooseFiles(bool can) {
  settings_.canChooseFiles = can;
  peer_->setCanChooseFiles(can);
}

void OpenPanel::setResolvesAliases(bool resolves) {
  settings_.resolvesAliases = resolves;
  peer_->setResolvesAliases(resolves);
}

void OpenPanel::beginWithCompletionHandler(std::function<void(ModalResponse)> handler) {
  handler_ = std::move(handler);
  peer_->begin(settings_, [this](ModalResponse response, std::vector<FileURL> urls) {
    urls_ = std::move(urls);
    // Letting go of the handler first ends the cycle of a handler that holds the panel; the
    // moved-out copy keeps the panel alive until the handler returns.
    std::function<void(ModalResponse)> handler = std::move(handler_);
    handler_ = nullptr;
    if (handler) {
      handler(response);
    }
  });
}

}  // namespace pairwell::toolkit
