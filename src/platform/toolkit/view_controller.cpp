/*
 * Builds the controller's view on first request by running loadView, then viewDidLoad.
 */
#include "platform/toolkit/view_controller.h"

namespace pairwell::toolkit {

std::shared_ptr<View> ViewController::view() {
  if (!view_) {
    loadView();
    // An override of loadView that sets no view gets an empty one, so viewDidLoad always has a
    // view.
    if (!view_) {
      setView(std::make_shared<View>(toolkit_, Rect{}));
    }
    viewDidLoad();
  }
  return view_;
}

void ViewController::loadView() {
  setView(std::make_shared<View>(toolkit_, Rect{}));
}

}  // namespace pairwell::toolkit
