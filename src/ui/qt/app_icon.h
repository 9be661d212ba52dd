#pragma once

#include <QIcon>

namespace pairwell {

// The program's icon, drawn from its SVG at any size.
QIcon appIcon();

}  // namespace pairwell
