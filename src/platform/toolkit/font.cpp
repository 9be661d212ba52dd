/*
 * Describes a font as "system", its size and its weight, such as "system 17 semibold". A weight
 * outside the enumerators leaves nothing after the size.
 */
#include "platform/toolkit/font.h"

#include <sstream>

namespace pairwell::toolkit {

std::string Font::description() const {
  std::ostringstream text;
  text << "system " << pointSize << ' ';
  switch (weight) {
    case FontWeight::regular:
      text << "regular";
      break;
    case FontWeight::semibold:
      text << "semibold";
      break;
    case FontWeight::bold:
      text << "bold";
      break;
  }
  return text.str();
}

}  // namespace pairwell::toolkit
