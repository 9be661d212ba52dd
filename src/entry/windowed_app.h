#pragma once

#include "entry/command_line.h"

namespace pairwell {

// Runs the desktop application until its event loop returns; returns the exit status.
int runWindowedApp(WindowArguments arguments);

}  // namespace pairwell
