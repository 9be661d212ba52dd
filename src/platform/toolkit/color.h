#pragma once

#include <string>

namespace pairwell::toolkit {

// The named colours of the system. Each backend picks the actual values, and may follow the
// user's light or dark appearance.
enum class SystemColor {
  labelColor,
  secondaryLabelColor,
  separatorColor,
  controlBackgroundColor,
  controlAccentColor,
  systemRedColor,
  systemGreenColor,
};

// A system colour, optionally made more transparent. It stays symbolic until a backend applies
// it, so the actual value is taken at that moment.
class Color {
 public:
  static Color labelColor() { return Color(SystemColor::labelColor); }
  static Color secondaryLabelColor() { return Color(SystemColor::secondaryLabelColor); }
  static Color separatorColor() { return Color(SystemColor::separatorColor); }
  static Color controlBackgroundColor() { return Color(SystemColor::controlBackgroundColor); }
  static Color controlAccentColor() { return Color(SystemColor::controlAccentColor); }
  static Color systemRedColor() { return Color(SystemColor::systemRedColor); }
  static Color systemGreenColor() { return Color(SystemColor::systemGreenColor); }

  // The same colour with its alpha multiplied by `alpha` (0 to 1).
  Color colorWithAlphaComponent(double alpha) const { return Color(name_, alpha); }

  SystemColor systemColor() const { return name_; }
  double alphaComponent() const { return alpha_; }

  // "controlAccentColor", or "controlAccentColor alpha 0.08" when made more transparent.
  std::string description() const;

  bool operator==(const Color&) const = default;

 private:
  explicit Color(SystemColor name, double alpha = 1.0) : name_(name), alpha_(alpha) {}

  SystemColor name_;
  double alpha_;
};

const char* systemColorName(SystemColor color);

}  // namespace pairwell::toolkit
