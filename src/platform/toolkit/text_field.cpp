/*
 * Keeps a text field's string, font, colour and alignment and forwards each change to the peer.
 * Changes of string or font also ask the superview to lay out again, since both alter the field's
 * natural size.
 */
#include "platform/toolkit/text_field.h"

namespace pairwell::toolkit {

TextField::TextField(Toolkit& toolkit) : TextField(toolkit, toolkit.makeTextFieldPeer()) {}

// The cast holds because the peer View now owns is the TextFieldPeer passed in, so peer_ stays
// valid as long as the view.
TextField::TextField(Toolkit&, std::unique_ptr<TextFieldPeer> peer)
    : View(std::move(peer), Rect{}), peer_(static_cast<TextFieldPeer&>(View::peer())) {}

std::shared_ptr<TextField> TextField::labelWithString(Toolkit& toolkit, const std::string& text) {
  auto label = std::make_shared<TextField>(toolkit);
  label->setStringValue(text);
  return label;
}

void TextField::setStringValue(const std::string& text) {
  text_ = text;
  peer_.setStringValue(text);
  invalidateIntrinsicContentSize();
}

void TextField::setFont(const Font& font) {
  font_ = font;
  peer_.setFont(font);
  invalidateIntrinsicContentSize();
}

void TextField::setTextColor(const Color& color) {
  textColor_ = color;
  peer_.setTextColor(color);
}

void TextField::setAlignment(TextAlignment alignment) {
  alignment_ = alignment;
  peer_.setAlignment(alignment);
}

}  // namespace pairwell::toolkit
