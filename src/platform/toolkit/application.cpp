/*
 * Receives the peer's events through the private ApplicationEvents overrides and forwards them to
 * the delegate. When no delegate is set, it falls back to defaults.
 */
#include "platform/toolkit/application.h"

namespace pairwell::toolkit {

void Application::didFinishLaunching() {
  if (delegate_ != nullptr) {
    delegate_->applicationDidFinishLaunching();
  }
}

bool Application::shouldTerminateAfterLastWindowClosed() {
  return delegate_ != nullptr && delegate_->applicationShouldTerminateAfterLastWindowClosed(*this);
}

void Application::openFiles(const std::vector<std::string>& paths) {
  if (delegate_ != nullptr) {
    delegate_->application(*this, paths);
  } else {
    // Without a delegate the open request is still answered, as a success.
    replyToOpenOrPrint(ApplicationDelegateReply::success);
  }
}

}  // namespace pairwell::toolkit
