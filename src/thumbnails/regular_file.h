#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

#include "base/file_location.h"
#include "base/unique_fd.h"

// Opening the pictures the library shows, and the thumbnails others wrote, without ever being
// held up by what is not a regular file: a FIFO would block an open or a read for good, a device
// may never end, a link in the shared thumbnail cache may point anywhere.
namespace pairwell::thumbnails {

struct RegularFile {
  UniqueFd fd;
  struct stat status {};
};

// Opens `file` for reading when it is a regular file and not a symbolic link (its last component
// is never followed); nullopt otherwise, with `why` (when given) set to the reason in Chinese
// ("不是普通文件" for a FIFO, a device, a socket or a link, else the system's reason). Opening
// never blocks, and the descriptor reads as a plain file does.
std::optional<RegularFile> openRegularFile(const FileLocation& file, std::string* why = nullptr);

}  // namespace pairwell::thumbnails
