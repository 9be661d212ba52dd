/*
 * Tests the Chinese texts that systemReason, throwSystemError and localizedDescription give for
 * errno values and for whatever exception was thrown.
 */
#include "base/error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <future>
#include <new>
#include <stdexcept>
#include <system_error>

#include "base/cancellation.h"

namespace pairwell {
namespace {

TEST(SystemReason, NamesTheCauseInChinese) {
  struct Row {
    int error;
    const char* reason;
  };
  // EACCES and EPERM share one text, and 0 gets the unknown-error text. A number without a text of
  // its own gets the generic text with the number, plus its symbolic name when it has one, as
  // EPROTO does and 4242 does not.
  const Row rows[] = {
      {ENOSPC, "磁盘空间不足"},
      {EACCES, "没有权限"},
      {EPERM, "没有权限"},
      {EROFS, "文件系统是只读的"},
      {ENAMETOOLONG, "名称太长"},
      {EXDEV, "两者位于不同的文件系统上"},
      {ENOMEM, "内存不足"},
      {ENOENT, "文件或文件夹不存在"},
      {EFBIG, "文件太大"},
      {0, "未知错误"},
      // A cause without a text of its own still says which it is.
      {EPROTO, "系统错误 71（EPROTO）"},
      {4242, "系统错误 4242"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.error);
    EXPECT_EQ(systemReason(row.error), row.reason);
  }
}

TEST(SystemReason, NoCauseAFileOperationMeetsFallsBackToTheNumber) {
  // Each errno a file operation may meet must have its own text; the test checks this by looking
  // for the generic prefix and expecting it to be absent.
  for (int error : {ENOSPC, EDQUOT,  EACCES, EROFS,     ENAMETOOLONG, EXDEV,     ENOMEM, ENOENT,
                    EEXIST, ENOTDIR, EISDIR, ENOTEMPTY, EIO,          EFBIG,     EMFILE, ENFILE,
                    ELOOP,  EMLINK,  EBUSY,  ETXTBSY,   EINVAL,       ENOTSUP,   EAGAIN, EINTR,
                    ENODEV, ENXIO,   ESTALE, EPIPE,     EBADF,        EOVERFLOW, EILSEQ, EUCLEAN}) {
    SCOPED_TRACE(error);
    EXPECT_EQ(systemReason(error).find("系统错误"), std::string::npos);
  }
}

TEST(ThrowSystemError, JoinsWhatWasDoneAndWhyWithAFullWidthColon) {
  try {
    throwSystemError(ENOSPC, "无法写入“IMG_0001.MOV”");
    FAIL() << "nothing was thrown";
  } catch (const Error& error) {
    // The full-width colon joins the two parts with no space, and the errno stays readable through
    // systemError.
    EXPECT_STREQ(error.what(), "无法写入“IMG_0001.MOV”：磁盘空间不足");
    EXPECT_EQ(error.systemError(), ENOSPC);
  }
}

TEST(LocalizedDescription, IsChineseWhateverWasThrown) {
  struct Row {
    const char* name;
    std::exception_ptr error;
    std::string description;
  };
  // The rows cover each kind of exception that can reach localizedDescription. The program's own
  // Error keeps its text, both allocation failures become the out-of-memory text, and a
  // system_error with a library's bare text such as "rename" reduces to its reason while one with
  // a Chinese text is joined to its reason. A filesystem_error gives its quoted path. Other
  // libraries' texts, other error categories and non-exceptions all become the unknown-error text.
  const Row rows[] = {
      {"our own error", std::make_exception_ptr(Error("无法打开“a.zip”：没有权限")),
       "无法打开“a.zip”：没有权限"},
      {"out of memory", std::make_exception_ptr(std::bad_alloc()), "内存不足"},
      {"an array too long", std::make_exception_ptr(std::bad_array_new_length()), "内存不足"},
      {"a system error of a library",
       std::make_exception_ptr(std::system_error(EXDEV, std::generic_category(), "rename")),
       "两者位于不同的文件系统上"},
      {"a system error saying what was done",
       std::make_exception_ptr(std::system_error(
           std::make_error_code(std::errc::no_space_on_device), "无法复制“/in/a.jpg”")),
       "无法复制“/in/a.jpg”：磁盘空间不足"},
      {"a bare system error",
       std::make_exception_ptr(std::system_error(ENOMEM, std::system_category())), "内存不足"},
      {"a file system error",
       std::make_exception_ptr(std::filesystem::filesystem_error(
           "cannot make", "/tmp/x", std::make_error_code(std::errc::read_only_file_system))),
       "“/tmp/x”：文件系统是只读的"},
      {"another library's text", std::make_exception_ptr(std::runtime_error("basic_string")),
       "未知错误"},
      {"an error of another category",
       std::make_exception_ptr(
           std::system_error(std::make_error_code(std::future_errc::broken_promise))),
       "未知错误"},
      {"not an exception at all", std::make_exception_ptr(42), "未知错误"},
      {"a stop", std::make_exception_ptr(Cancelled()), "已取消"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(localizedDescription(row.error), row.description);
  }
}

}  // namespace
}  // namespace pairwell
