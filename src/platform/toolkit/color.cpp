/*
 * systemColorName maps each system colour to its name, and Color::description builds on it. The
 * alpha is appended only when it differs from 1.
 */
#include "platform/toolkit/color.h"

#include <sstream>

namespace pairwell::toolkit {

const char* systemColorName(SystemColor color) {
  switch (color) {
    case SystemColor::labelColor:
      return "labelColor";
    case SystemColor::secondaryLabelColor:
      return "secondaryLabelColor";
    case SystemColor::separatorColor:
      return "separatorColor";
    case SystemColor::controlBackgroundColor:
      return "controlBackgroundColor";
    case SystemColor::controlAccentColor:
      return "controlAccentColor";
    case SystemColor::systemRedColor:
      return "systemRedColor";
    case SystemColor::systemGreenColor:
      return "systemGreenColor";
  }
  // Reached only for a value outside the enumerators, such as a cast integer.
  return "unknownColor";
}

std::string Color::description() const {
  std::ostringstream text;
  text << systemColorName(name_);
  // The comparison is exact: alpha 0.08 gives "controlAccentColor alpha 0.08", while alpha 1 adds
  // nothing.
  if (alpha_ != 1.0) {
    text << " alpha " << alpha_;
  }
  return text.str();
}

}  // namespace pairwell::toolkit
