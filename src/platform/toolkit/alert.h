#pragma once

#include <memory>
#include <string>

#include "platform/toolkit/toolkit.h"

namespace pairwell::toolkit {

// A modal message with buttons.
class Alert {
 public:
  explicit Alert(Toolkit& toolkit) : peer_(toolkit.makeAlertPeer()) {}

  void setAlertStyle(AlertStyle style);
  void setMessageText(const std::string& text);
  void setInformativeText(const std::string& text);
  // Adds a button; the first one added answers ModalResponse::alertFirstButtonReturn.
  void addButtonWithTitle(const std::string& title);

  // Shows the alert application-modal; returns when the user has pressed a button.
  ModalResponse runModal();

  const AlertContents& contents() const { return contents_; }

 private:
  std::unique_ptr<AlertPeer> peer_;
  AlertContents contents_;
};

}  // namespace pairwell::toolkit
