#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/toolkit/view.h"

namespace pairwell::toolkit {

// A push button that sends its action to its target when pressed. The target is held weakly.
class Button : public View {
 public:
  explicit Button(Toolkit& toolkit);

  // A push button with `title`; `target` and `action` may be empty and set later.
  static std::shared_ptr<Button> buttonWithTitle(Toolkit& toolkit, const std::string& title,
                                                 std::weak_ptr<Object> target,
                                                 std::optional<Selector> action);

  void setTitle(const std::string& title);
  const std::string& title() const { return title_; }
  void setTarget(std::weak_ptr<Object> target);
  void setAction(std::optional<Selector> action);
  void setEnabled(bool enabled);
  bool isEnabled() const { return enabled_; }
  void setBezelStyle(BezelStyle style);
  void setControlSize(ControlSize size);

  // What a press does: sends the action to the target when the button is enabled and both are
  // there.
  void performClick();

 private:
  Button(Toolkit& toolkit, std::unique_ptr<ButtonPeer> peer);
  void describeTargetAndAction();

  ButtonPeer& peer_;
  std::string title_;
  std::weak_ptr<Object> target_;
  std::optional<Selector> action_;
  bool enabled_ = true;
};

}  // namespace pairwell::toolkit
