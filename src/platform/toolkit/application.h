#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/toolkit.h"

namespace pairwell::toolkit {

class Application;

// What the application object asks of its delegate, always on the main thread.
class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual void applicationDidFinishLaunching() = 0;
  virtual bool applicationShouldTerminateAfterLastWindowClosed(Application& sender) = 0;
  // The user opened `filenames` with the application; answer with `replyToOpenOrPrint`.
  virtual void application(Application& sender, const std::vector<std::string>& filenames) = 0;
};

// The running application: its event loop and its delegate.
class Application : private ApplicationEvents {
 public:
  explicit Application(Toolkit& toolkit) : peer_(toolkit.makeApplicationPeer()) {}

  // The delegate is not owned; it must outlive `run`.
  void setDelegate(ApplicationDelegate* delegate) { delegate_ = delegate; }
  ApplicationDelegate* delegate() const { return delegate_; }
  void setActivationPolicy(ActivationPolicy policy) { peer_->setActivationPolicy(policy); }
  // Runs the event loop until the application ends.
  void run() { peer_->run(*this); }
  // Brings the application's windows to the front.
  void activateIgnoringOtherApps(bool ignoring) { peer_->activateIgnoringOtherApps(ignoring); }
  // Answers the open-files request being handled.
  void replyToOpenOrPrint(ApplicationDelegateReply reply) { peer_->replyToOpenOrPrint(reply); }

 private:
  void didFinishLaunching() override;
  bool shouldTerminateAfterLastWindowClosed() override;
  void openFiles(const std::vector<std::string>& paths) override;

  std::unique_ptr<ApplicationPeer> peer_;
  ApplicationDelegate* delegate_ = nullptr;
};

}  // namespace pairwell::toolkit
