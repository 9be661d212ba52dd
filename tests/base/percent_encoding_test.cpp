#include "base/percent_encoding.h"

#include <gtest/gtest.h>

namespace pairwell {
namespace {

TEST(FileUri, EscapesAsGLibDoes) {
  struct Row {
    const char* name;
    std::string path;
    std::string uri;
  } rows[] = {
      {"plain", "/home/me/Pictures/Pairwell/2026-12-17/IMG_0001.HEIC",
       "file:///home/me/Pictures/Pairwell/2026-12-17/IMG_0001.HEIC"},
      // What `gio info` prints as the uri of this name.
      {"reserved characters", "/tmp/a b#c%d;e?f[g]h{i}j~k!l$m&n'o(p)q*r+s,t-u.v:w=x@y_z`\xC3\xA9",
       "file:///tmp/"
       "a%20b%23c%25d%3Be%3Ff%5Bg%5Dh%7Bi%7Dj~k!l$m&n'o(p)q*r+s,t-u.v:w=x@y_z%60%C3%A9"},
      {"UTF-8", "/p/\xE7\x85\xA7\xE7\x89\x87.JPG", "file:///p/%E7%85%A7%E7%89%87.JPG"},
      {"control characters and quotes", "/x/\t\"<>\\^|\x7F", "file:///x/%09%22%3C%3E%5C%5E%7C%7F"},
      {"bytes that are not UTF-8", "/x/\xFF\xFE", "file:///x/%FF%FE"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(fileUri(row.path), row.uri);
  }
}

TEST(PercentEncoded, PathsKeepOnlyTheUnreservedCharactersAndSlashes) {
  // What GLib writes for these names in a Trash information file, and what SQLite reads in a URI.
  EXPECT_EQ(percentEncoded("/tmp/a b/\xC3\xA9%#?.jpg", kPathUnreserved),
            "/tmp/a%20b/%C3%A9%25%23%3F.jpg");
  EXPECT_EQ(percentEncoded("/x/A-z_0.9~!$&'()*+,;=:@", kPathUnreserved),
            "/x/A-z_0.9~%21%24%26%27%28%29%2A%2B%2C%3B%3D%3A%40");
}

}  // namespace
}  // namespace pairwell
