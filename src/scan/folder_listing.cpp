#include "scan/folder_listing.h"

#include <unistd.h>

namespace pairwell {

FolderListing listingOf(int folder) {
  // A duplicate, since closing the listing closes its descriptor; it shares its position with
  // `folder`, so the listing starts from the top.
  int listing = ::dup(folder);
  if (listing < 0) {
    return nullptr;
  }
  FolderListing stream(::fdopendir(listing));
  if (!stream) {
    ::close(listing);
    return nullptr;
  }
  ::rewinddir(stream.get());
  return stream;
}

}  // namespace pairwell
