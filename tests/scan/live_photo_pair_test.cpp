/*
 * Checks LivePhotoPair::displayName. With an identifier, it is "LIVE_" plus the identifier with
 * hyphens removed, cut to 12 characters, and with its case kept. For example, 3F2504E0-4F89-…
 * gives LIVE_3F2504E04F89, and "AB-CD" gives LIVE_ABCD. Without one, it is the photo's file name
 * with the last extension dropped.
 */
#include "scan/live_photo_pair.h"

#include <gtest/gtest.h>

namespace pairwell {
namespace {

TEST(LivePhotoPair, DisplayName) {
  struct Row {
    const char* name;
    const char* photo;
    std::optional<std::string> identifier;
    const char* displayName;
  };
  const Row rows[] = {
      {"identifier", "/p/IMG_0001.HEIC", "3F2504E0-4F89-11D3-9A0C-0305E82C3301",
       "LIVE_3F2504E04F89"},
      {"short identifier", "/p/a.jpg", "AB-CD", "LIVE_ABCD"},
      {"empty identifier", "/p/a.jpg", "", "LIVE_"},
      {"lower-case identifier stays", "/p/a.jpg", "3f2504e0-4f89-11d3-9a0c-0305e82c3301",
       "LIVE_3f2504e04f89"},
      {"no identifier", "/p/IMG_0001.HEIC", std::nullopt, "IMG_0001"},
      {"several dots", "/p/a.b.jpg", std::nullopt, "a.b"},
      {"no extension", "/p/photo", std::nullopt, "photo"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The video path plays no part in any expected name.
    LivePhotoPair pair{row.photo, "/p/v.mov", row.identifier};
    EXPECT_EQ(pair.displayName(), row.displayName);
  }
}

}  // namespace
}  // namespace pairwell
