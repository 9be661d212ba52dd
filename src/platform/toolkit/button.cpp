/*
 * A push button whose peer is owned by its View base. The constructor routes the peer's clicks to
 * performClick. Setters store their state and forward it to the peer, and title or size changes
 * invalidate the intrinsic size. performClick sends the action only while the button is enabled
 * and the weakly held target still exists.
 */
#include "platform/toolkit/button.h"

namespace pairwell::toolkit {

Button::Button(Toolkit& toolkit) : Button(toolkit, toolkit.makeButtonPeer()) {}

Button::Button(Toolkit&, std::unique_ptr<ButtonPeer> peer)
    : View(std::move(peer), Rect{}), peer_(static_cast<ButtonPeer&>(View::peer())) {
  // The handler captures this, so clicks from the peer reach this button's performClick.
  peer_.setClickHandler([this] { performClick(); });
}

std::shared_ptr<Button> Button::buttonWithTitle(Toolkit& toolkit, const std::string& title,
                                                std::weak_ptr<Object> target,
                                                std::optional<Selector> action) {
  auto button = std::make_shared<Button>(toolkit);
  button->setTitle(title);
  button->target_ = std::move(target);
  button->action_ = std::move(action);
  return button;
}

void Button::setTitle(const std::string& title) {
  title_ = title;
  peer_.setTitle(title);
  // A new title changes the button's natural size, so layout must measure it again.
  invalidateIntrinsicContentSize();
}

void Button::setTarget(std::weak_ptr<Object> target) {
  target_ = std::move(target);
  describeTargetAndAction();
}

void Button::setAction(std::optional<Selector> action) {
  action_ = std::move(action);
  describeTargetAndAction();
}

void Button::describeTargetAndAction() {
  // With a live target and an action named "save:" this gives "target save:". With neither set it
  // gives "no target no action".
  std::string description = target_.expired() ? "no target" : "target";
  description += action_ ? " " + action_->name : " no action";
  peer_.setTargetAndAction(description);
}

void Button::setEnabled(bool enabled) {
  enabled_ = enabled;
  peer_.setEnabled(enabled);
}

void Button::setBezelStyle(BezelStyle style) {
  peer_.setBezelStyle(style);
}

void Button::setControlSize(ControlSize size) {
  peer_.setControlSize(size);
  invalidateIntrinsicContentSize();
}

void Button::performClick() {
  if (!enabled_ || !action_) {
    return;
  }
  // The target may go away while its action runs; keep it until the action returns.
  if (std::shared_ptr<Object> target = target_.lock()) {
    // The action is copied, so a call to setAction during invoke cannot change the selector being
    // run.
    Selector action = *action_;
    action.invoke(*target);
  }
}

}  // namespace pairwell::toolkit
