#pragma once

#include <chrono>
#include <filesystem>
#include <functional>

// Entries that are not regular files, for the tests of readers that must refuse them.
namespace pairwell::testing {

// Makes a FIFO at `location`; a failing check when it cannot.
void makeFifo(const std::filesystem::path& location);
// Makes a Unix socket's entry at `location` (the socket itself is closed again); a failing check
// when it cannot.
void makeSocket(const std::filesystem::path& location);

// Runs `call` on a thread of its own and waits for it at most `deadline`; whether it returned.
// A call that blocks for good is left behind, so the test fails instead of hanging.
bool returnsWithin(std::function<void()> call,
                   std::chrono::seconds deadline = std::chrono::seconds(60));

}  // namespace pairwell::testing
