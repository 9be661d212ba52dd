/*
 * Makes the folder for unpacked archives, checked to be a real folder owned by the effective user,
 * and inside it fresh folders named by random version 4 UUIDs. Every failure throws
 * std::filesystem::filesystem_error carrying the errno of the failing call.
 */
#include "scan/private_folder.h"

#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>

namespace pairwell {
namespace {

[[noreturn]] void fail(const char* what, const FileLocation& location, int error) {
  throw std::filesystem::filesystem_error(what, location,
                                          std::error_code(error, std::generic_category()));
}

std::array<std::uint8_t, 16> randomBytes() {
  std::array<std::uint8_t, 16> bytes{};
  // A failed or short read from getrandom falls back to std::random_device, keeping the low byte
  // of each value it returns.
  if (::getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
    std::random_device device;
    for (std::uint8_t& byte : bytes) {
      byte = static_cast<std::uint8_t>(device());
    }
  }
  return bytes;
}

// A version 4 UUID as 36 upper-case characters.
std::string randomUuidText() {
  std::array<std::uint8_t, 16> bytes = randomBytes();
  // The top nibble of byte 6 becomes 4 for the version, and the top two bits of byte 8 become 10
  // for the variant.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  // 32 hex digits, 4 hyphens and the terminating NUL.
  char text[37];
  std::snprintf(text, sizeof text,
                "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

}  // namespace

FileLocation privateExtractionRoot(const FileLocation& base) {
  FileLocation root = base / "korvald-pairwell";
  // An existing root is accepted only after the lstat checks below show it is not a link, is a
  // folder and belongs to the effective user.
  if (::mkdir(root.c_str(), 0700) != 0 && errno != EEXIST) {
    fail("cannot make the folder for unpacked archives", root, errno);
  }
  struct stat status {};
  if (::lstat(root.c_str(), &status) != 0) {
    fail("cannot make the folder for unpacked archives", root, errno);
  }
  if (S_ISLNK(status.st_mode)) {
    fail("refusing the folder for unpacked archives, it is a symbolic link", root, ELOOP);
  }
  if (!S_ISDIR(status.st_mode)) {
    fail("refusing the folder for unpacked archives, it is not a folder", root, ENOTDIR);
  }
  if (status.st_uid != ::geteuid()) {
    fail("refusing the folder for unpacked archives, it belongs to another user", root, EPERM);
  }
  return root;
}

FileLocation newUuidFolder(const FileLocation& root) {
  FileLocation folder = root / randomUuidText();
  // EEXIST is not tolerated here, so a name that already exists fails instead of reusing a folder;
  // the 0700 root keeps other users out whatever mode the umask leaves.
  if (::mkdir(folder.c_str(), 0777) != 0) {
    fail("cannot make a folder for the unpacked archive", folder, errno);
  }
  return folder;
}

}  // namespace pairwell
