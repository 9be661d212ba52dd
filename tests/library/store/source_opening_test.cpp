/*
 * Tests SourceOpener, which opens a listed source file below the folder that was walked. A
 * symbolic link that appears below that folder after listing makes open fail with ELOOP, and the
 * message names the path. Links in the path the user named, or leading to the walked folder
 * itself, are followed. Reopen checks the file against the status from the first open and fails
 * when another file has taken its name.
 */
#include "library/store/source_opening.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "base/error.h"
#include "library/store/change_set_helpers.h"

namespace pairwell::photos {
namespace {

using ::testing::HasSubstr;
using testing::readFile;
using testing::writeFile;

namespace fs = std::filesystem;

// pread reads up to 64 bytes at offset 0 without moving the descriptor's offset; a failed or empty
// read gives an empty string.
std::string bytesOf(const OpenSource& source) {
  std::string bytes(64, '\0');
  ssize_t got = ::pread(source.fd.get(), bytes.data(), bytes.size(), 0);
  bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return bytes;
}

class SourceOpeningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(walked_ / "sub" / "IMG_1.JPG", "listed photo");
    // The secret is made readable by its owner only, standing for a file that no link should
    // reach.
    writeFile(secret_, "someone's secret");
    ::chmod(secret_.c_str(), 0600);
  }

  testing::TemporaryFolder temporary_;
  FileLocation walked_ = temporary_.path() / "walked";
  FileLocation secret_ = temporary_.path() / "private" / "secret.JPG";
};

TEST_F(SourceOpeningTest, NothingThatBecameALinkAfterTheListingIsFollowed) {
  struct Row {
    const char* name;
    std::function<void(const FileLocation& walked, const FileLocation& secret)> swap;
  };
  // Each row swaps something after the listing for a link to the private folder, either the file
  // itself or a folder on its way.
  const Row rows[] = {
      {"the file",
       [](const FileLocation& walked, const FileLocation& secret) {
         fs::remove(walked / "sub" / "IMG_1.JPG");
         fs::create_symlink(secret, walked / "sub" / "IMG_1.JPG");
       }},
      {"a folder on the way",
       [](const FileLocation& walked, const FileLocation& secret) {
         fs::rename(walked / "sub", walked / "old");
         // A copy named IMG_1.JPG is put in the private folder, so the swapped path still resolves
         // to a real file and only the link can make the open fail.
         fs::create_directory_symlink(secret.parent_path(), walked / "sub");
         fs::copy_file(walked / "old" / "IMG_1.JPG", secret.parent_path() / "IMG_1.JPG");
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts from a fresh walked tree and removes the copy an earlier row left.
    fs::remove_all(walked_);
    fs::remove(secret_.parent_path() / "IMG_1.JPG");
    writeFile(walked_ / "sub" / "IMG_1.JPG", "listed photo");
    row.swap(walked_, secret_);
    SourceOpener opener;

    try {
      // The second argument is the walked folder; links below it are refused.
      opener.open((walked_ / "sub" / "IMG_1.JPG").native(), walked_.native());
      ADD_FAILURE() << "a link was followed";
    } catch (const Error& error) {
      EXPECT_EQ(error.systemError(), ELOOP);
      EXPECT_THAT(error.what(), HasSubstr(inQuotes((walked_ / "sub" / "IMG_1.JPG").native())));
    }
  }
}

TEST_F(SourceOpeningTest, WhatTheUserNamedMayBeReachedThroughLinks) {
  FileLocation named = temporary_.path() / "named.JPG";
  fs::create_symlink(walked_ / "sub" / "IMG_1.JPG", named);
  fs::create_directory_symlink(walked_, temporary_.path() / "walked link");
  SourceOpener opener;

  // An empty walked folder means the user named this path, so the link at named.JPG is followed.
  EXPECT_EQ(bytesOf(opener.open(named.native(), "")), "listed photo");
  EXPECT_EQ(bytesOf(opener.open((temporary_.path() / "walked link" / "sub" / "IMG_1.JPG").native(),
                                (temporary_.path() / "walked link").native())),
            "listed photo");
}

TEST_F(SourceOpeningTest, OpeningAgainFindsAFileSwappedForAnotherOne) {
  FileLocation file = walked_ / "sub" / "IMG_1.JPG";
  SourceOpener opener;
  OpenSource first = opener.open(file.native(), walked_.native());
  // Reopening with the first open's status accepts the same file.
  EXPECT_EQ(bytesOf(opener.reopen(file.native(), walked_.native(), first.status)), "listed photo");

  writeFile(walked_ / "other.JPG", "another photo");
  // Renaming over the path puts another file under the listed name, which reopen must notice by
  // its status.
  fs::rename(walked_ / "other.JPG", file);

  try {
    opener.reopen(file.native(), walked_.native(), first.status);
    ADD_FAILURE() << "another file was taken for the listed one";
  } catch (const Error& error) {
    EXPECT_THAT(error.what(), HasSubstr(inQuotes(file.native())));
  }
}

}  // namespace
}  // namespace pairwell::photos
