/*
 * A window peer is wrapped here. The constructor loads the controller's view, hands its peer and
 * frame size to the window peer as content, then lays it out. Each setter stores its value and
 * forwards it to the peer.
 */
#include "platform/toolkit/window.h"

namespace pairwell::toolkit {

Window::Window(Toolkit& toolkit, std::shared_ptr<ViewController> contentViewController)
    : peer_(toolkit.makeWindowPeer()),
      contentViewController_(std::move(contentViewController)),
      styleMask_(WindowStyleMask::titled | WindowStyleMask::closable |
                 WindowStyleMask::miniaturizable | WindowStyleMask::resizable) {
  peer_->setStyleMask(styleMask_);
  std::shared_ptr<View> content = contentViewController_->view();
  peer_->setContentView(content->peer(), content->frame().size);
  // Constraints are solved here once, against the content view's own frame size, so subviews are
  // placed before the window is shown.
  content->layoutSubtreeIfNeeded();
}

std::shared_ptr<Window> Window::windowWithContentViewController(
    Toolkit& toolkit, std::shared_ptr<ViewController> contentViewController) {
  return std::make_shared<Window>(toolkit, std::move(contentViewController));
}

void Window::setTitle(const std::string& title) {
  title_ = title;
  peer_->setTitle(title);
}

void Window::setStyleMask(WindowStyleMask mask) {
  styleMask_ = mask;
  peer_->setStyleMask(mask);
}

void Window::center() {
  peer_->center();
}

void Window::makeKeyAndOrderFront() {
  peer_->makeKeyAndOrderFront();
}

}  // namespace pairwell::toolkit
