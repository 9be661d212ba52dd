#pragma once

#include <memory>

#include "platform/toolkit/object.h"
#include "platform/toolkit/toolkit.h"
#include "platform/toolkit/view.h"

namespace pairwell::toolkit {

// Owns a view and builds it on first use. Subclasses build their view in code in `loadView` and
// finish it in `viewDidLoad`.
class ViewController : public Object {
 public:
  explicit ViewController(Toolkit& toolkit) : toolkit_(toolkit) {}

  // The controller's view. The first call loads it: `loadView`, then `viewDidLoad`.
  std::shared_ptr<View> view();
  bool isViewLoaded() const { return view_ != nullptr; }
  void setView(std::shared_ptr<View> view) { view_ = std::move(view); }

 protected:
  // Makes the view and hands it to `setView`. The default makes an empty view.
  virtual void loadView();
  // Called once, right after `loadView`.
  virtual void viewDidLoad() {}

  Toolkit& toolkit() const { return toolkit_; }

 private:
  Toolkit& toolkit_;
  std::shared_ptr<View> view_;
};

}  // namespace pairwell::toolkit
