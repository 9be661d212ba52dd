#pragma once

#include <memory>
#include <string>

#include "platform/toolkit/object.h"
#include "platform/toolkit/toolkit.h"
#include "platform/toolkit/view_controller.h"

namespace pairwell::toolkit {

// A top-level window whose content is a view controller's view.
class Window : public Object {
 public:
  Window(Toolkit& toolkit, std::shared_ptr<ViewController> contentViewController);

  // A titled, closable, miniaturizable and resizable window whose content area takes the size of
  // the controller's view (which is loaded now). The window holds the controller.
  static std::shared_ptr<Window> windowWithContentViewController(
      Toolkit& toolkit, std::shared_ptr<ViewController> contentViewController);

  void setTitle(const std::string& title);
  const std::string& title() const { return title_; }
  // Replaces the whole style; without `resizable` the user cannot change the window's size.
  void setStyleMask(WindowStyleMask mask);
  WindowStyleMask styleMask() const { return styleMask_; }
  // Moves the window to the middle of the screen.
  void center();
  // Shows the window in front of the others and gives it the keyboard.
  void makeKeyAndOrderFront();

  const std::shared_ptr<ViewController>& contentViewController() const {
    return contentViewController_;
  }

 private:
  std::unique_ptr<WindowPeer> peer_;
  std::shared_ptr<ViewController> contentViewController_;
  std::string title_;
  WindowStyleMask styleMask_;
};

}  // namespace pairwell::toolkit
