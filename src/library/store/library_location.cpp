#include "library/store/library_location.h"

#include "platform/pictures_folder.h"

namespace pairwell::photos {

FileLocation userLibraryFolder() {
  return userPicturesFolder() / "Pairwell";
}

}  // namespace pairwell::photos
