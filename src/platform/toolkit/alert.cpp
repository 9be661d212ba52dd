/*
 * Each setter records its value in contents_ and forwards it to the peer. runModal then passes the
 * collected contents to the peer, which shows the alert and returns the pressed button.
 */
#include "platform/toolkit/alert.h"

namespace pairwell::toolkit {

void Alert::setAlertStyle(AlertStyle style) {
  contents_.style = style;
  peer_->setAlertStyle(style);
}

void Alert::setMessageText(const std::string& text) {
  contents_.messageText = text;
  peer_->setMessageText(text);
}

void Alert::setInformativeText(const std::string& text) {
  contents_.informativeText = text;
  peer_->setInformativeText(text);
}

void Alert::addButtonWithTitle(const std::string& title) {
  contents_.buttonTitles.push_back(title);
  peer_->addButtonWithTitle(title);
}

ModalResponse Alert::runModal() {
  return peer_->runModal(contents_);
}

}  // namespace pairwell::toolkit
