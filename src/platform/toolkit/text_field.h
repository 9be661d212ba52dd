#pragma once

#include <memory>
#include <string>

#include "platform/toolkit/view.h"

namespace pairwell::toolkit {

// A line of text. Made as a label it is one line without wrapping, not editable, not selectable,
// without bezel or background, in the system font at the standard size and the label colour.
class TextField : public View {
 public:
  explicit TextField(Toolkit& toolkit);

  static std::shared_ptr<TextField> labelWithString(Toolkit& toolkit, const std::string& text);

  void setStringValue(const std::string& text);
  const std::string& stringValue() const { return text_; }
  void setFont(const Font& font);
  const Font& font() const { return font_; }
  void setTextColor(const Color& color);
  const Color& textColor() const { return textColor_; }
  void setAlignment(TextAlignment alignment);
  TextAlignment alignment() const { return alignment_; }

 private:
  TextField(Toolkit& toolkit, std::unique_ptr<TextFieldPeer> peer);

  TextFieldPeer& peer_;
  std::string text_;
  Font font_;
  Color textColor_ = Color::labelColor();
  TextAlignment alignment_ = TextAlignment::natural;
};

}  // namespace pairwell::toolkit
