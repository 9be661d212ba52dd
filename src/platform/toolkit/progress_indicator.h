#pragma once

#include "platform/toolkit/view.h"

namespace pairwell::toolkit {

// A bar or a spinner that shows that work is going on.
class ProgressIndicator : public View {
 public:
  explicit ProgressIndicator(Toolkit& toolkit);

  void setStyle(ProgressIndicatorStyle style);
  void setControlSize(ControlSize size);
  // Whether the indicator is shown while it is not animating.
  void setDisplayedWhenStopped(bool displayed);
  void startAnimation();
  void stopAnimation();
  bool isAnimating() const { return animating_; }

 private:
  ProgressIndicator(Toolkit& toolkit, std::unique_ptr<ProgressIndicatorPeer> peer);

  ProgressIndicatorPeer& peer_;
  bool animating_ = false;
};

}  // namespace pairwell::toolkit
