#include "scan/prepared_import.h"

#include "scan/file_removal.h"

namespace pairwell {

void PreparedImport::cleanUp() const noexcept {
  for (const FileLocation& folder : temporaryDirectories) {
    removeItemIgnoringFailure(folder);
  }
}

}  // namespace pairwell
