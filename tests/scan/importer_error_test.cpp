/*
 * Checks that each ImporterError factory produces its exact Chinese user text, and that the same
 * text comes from errorDescription(), from what(), and from localizedDescription() given the error
 * wrapped in an exception_ptr. An empty payload leaves nothing after the colon. photosDenied given
 * a folder and a reason appends a sentence naming both. Standard filesystem errors are described
 * by the quoted path and a Chinese cause taken from the error code.
 */
#include "scan/importer_error.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

namespace pairwell {
namespace {

TEST(ImporterError, DescriptionsAreTheExactUserTexts) {
  struct Row {
    ImporterError error;
    const char* description;
  };
  const Row rows[] = {
      {ImporterError::unsupportedInput("notes.txt"), "不支持的文件：notes.txt"},
      {ImporterError::unsupportedInput(""), "不支持的文件："},
      {ImporterError::unzipFailed("bad"), "ZIP 解压失败：bad"},
      {ImporterError::photosFailed("未知错误"), "写入“照片”失败：未知错误"},
      {ImporterError::noPairs(),
       "没有找到可以配对的 JPG/HEIC 与 MOV。请确认两个文件来自同一张实况照片。"},
      {ImporterError::photosDenied(), "没有获得“照片”写入权限。"},
      {ImporterError::photosDenied("/home/u/Pictures/Pairwell", "没有权限"),
       "没有获得“照片”写入权限。无法写入文件夹“/home/u/Pictures/Pairwell”：没有权限。"},
  };
  // Every row is checked through all three routes, so the routes cannot drift apart.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.description);
    EXPECT_EQ(row.error.errorDescription(), row.description);
    EXPECT_STREQ(row.error.what(), row.description);
    EXPECT_EQ(localizedDescription(std::make_exception_ptr(row.error)), row.description);
  }
}

// Only the first path and the error code appear in the description. The "cannot make" text of the
// filesystem_error is left out.
TEST(ImporterError, PlatformErrorsAreToldByTheirCauseInChinese) {
  std::filesystem::filesystem_error error("cannot make", "/tmp/x",
                                          std::make_error_code(std::errc::permission_denied));
  EXPECT_EQ(localizedDescription(std::make_exception_ptr(error)), "“/tmp/x”：没有权限");
}

}  // namespace
}  // namespace pairwell
