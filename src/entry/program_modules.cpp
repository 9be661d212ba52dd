#include "entry/program_modules.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace pairwell {

void* openProgramModule(const std::string& fileName) {
  std::error_code failure;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failure);
  if (failure) {
    return nullptr;
  }
  const std::filesystem::path folder = program.parent_path();
  for (const std::filesystem::path& candidate :
       {folder / fileName, folder.parent_path() / "lib" / "pairwell" / fileName}) {
    // RTLD_NOW: a part that lacks a library fails here, where it is asked for, not at a call.
    if (void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      return module;
    }
  }
  return nullptr;
}

}  // namespace pairwell
