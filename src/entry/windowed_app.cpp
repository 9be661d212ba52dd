#include "entry/windowed_app.h"

namespace pairwell {

// The window arrives with the desktop interface; until then the windowed start does nothing.
int runWindowedApp(int, char**) {
  return 0;
}

}  // namespace pairwell
