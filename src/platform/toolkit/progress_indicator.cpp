/*
 * Forwards the indicator's settings and animation calls to its peer, and keeps only whether it is
 * animating. Style and control size can change the natural size, so those two setters also
 * invalidate the intrinsic content size.
 */
#include "platform/toolkit/progress_indicator.h"

namespace pairwell::toolkit {

ProgressIndicator::ProgressIndicator(Toolkit& toolkit)
    : ProgressIndicator(toolkit, toolkit.makeProgressIndicatorPeer()) {}

ProgressIndicator::ProgressIndicator(Toolkit&, std::unique_ptr<ProgressIndicatorPeer> peer)
    : View(std::move(peer), Rect{}), peer_(static_cast<ProgressIndicatorPeer&>(View::peer())) {}

void ProgressIndicator::setStyle(ProgressIndicatorStyle style) {
  peer_.setStyle(style);
  invalidateIntrinsicContentSize();
}

void ProgressIndicator::setControlSize(ControlSize size) {
  peer_.setControlSize(size);
  invalidateIntrinsicContentSize();
}

void ProgressIndicator::setDisplayedWhenStopped(bool displayed) {
  peer_.setDisplayedWhenStopped(displayed);
}

void ProgressIndicator::startAnimation() {
  animating_ = true;
  peer_.startAnimation();
}

void ProgressIndicator::stopAnimation() {
  animating_ = false;
  peer_.stopAnimation();
}

}  // namespace pairwell::toolkit
