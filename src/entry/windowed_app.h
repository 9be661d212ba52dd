#pragma once

namespace pairwell {

// Runs the desktop application until its event loop returns; returns the exit status.
int runWindowedApp(int argc, char** argv);

}  // namespace pairwell
