#pragma once

#include <memory>

#include "platform/toolkit/peers.h"

namespace pairwell::toolkit {

// A window system behind the toolkit classes: makes the peer of each new toolkit object. All
// toolkit objects are used on the main thread only.
class Toolkit {
 public:
  virtual ~Toolkit() = default;
  virtual std::unique_ptr<ViewPeer> makeViewPeer() = 0;
  virtual std::unique_ptr<TextFieldPeer> makeTextFieldPeer() = 0;
  virtual std::unique_ptr<ButtonPeer> makeButtonPeer() = 0;
  virtual std::unique_ptr<ProgressIndicatorPeer> makeProgressIndicatorPeer() = 0;
  virtual std::unique_ptr<WindowPeer> makeWindowPeer() = 0;
  virtual std::unique_ptr<OpenPanelPeer> makeOpenPanelPeer() = 0;
  virtual std::unique_ptr<AlertPeer> makeAlertPeer() = 0;
  virtual std::unique_ptr<ApplicationPeer> makeApplicationPeer() = 0;
};

}  // namespace pairwell::toolkit
