#include "platform/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

namespace pairwell::photos {
namespace {

// `variable` when it holds an absolute path (relative ones are invalid and ignored), else
// `fallback` below the home folder.
FileLocation baseFolder(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  return value != nullptr && value[0] == '/' ? FileLocation(value) : userHomeFolder() / fallback;
}

}  // namespace

FileLocation userHomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') {
    return FileLocation(home);
  }
  long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(bufferSize > 0 ? static_cast<std::size_t>(bufferSize) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    return FileLocation(found->pw_dir);
  }
  // Without any home folder the library still needs a place; the root folder is never writable
  // for an ordinary user, so access is then refused rather than written somewhere surprising.
  return FileLocation("/");
}

FileLocation userDataFolder() {
  return baseFolder("XDG_DATA_HOME", ".local/share");
}

FileLocation userCacheFolder() {
  return baseFolder("XDG_CACHE_HOME", ".cache");
}

FileLocation userStateFolder() {
  return baseFolder("XDG_STATE_HOME", ".local/state");
}

std::string machineIdentifier() {
  for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::string identity;
    std::getline(std::ifstream(file), identity);
    if (identity.size() >= 8) {
      return identity;
    }
  }
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  return host;
}

}  // namespace pairwell::photos
