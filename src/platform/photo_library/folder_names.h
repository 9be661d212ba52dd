#pragma once

#include <string>
#include <vector>

namespace pairwell::photos {

// The names in the open folder `folder`, without "." and "..", in the order the file system
// gives them; empty when it cannot be read.
std::vector<std::string> namesInFolder(int folder);

}  // namespace pairwell::photos
