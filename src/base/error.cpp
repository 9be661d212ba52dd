#include "base/error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>
#include <utility>

#include "base/cancellation.h"

namespace pairwell {
namespace {

// The reasons the user reads, by cause. What the C library would say is English whatever the
// user's language, so every cause a file operation may meet has its own Chinese text here.
const char* chineseReason(int error) {
  switch (error) {
    case ENOSPC:
      return "磁盘空间不足";
    case EDQUOT:
      return "超出了磁盘配额";
    case EACCES:
    case EPERM:
      return "没有权限";
    case EROFS:
      return "文件系统是只读的";
    case ENAMETOOLONG:
      return "名称太长";
    case EXDEV:
      return "两者位于不同的文件系统上";
    case ENOMEM:
      return "内存不足";
    case ENOENT:
      return "文件或文件夹不存在";
    case EEXIST:
      return "已有同名的文件或文件夹";
    case ENOTDIR:
      return "路径中有一项不是文件夹";
    case EISDIR:
      return "这是一个文件夹";
    case ENOTEMPTY:
      return "文件夹不是空的";
    case EIO:
      return "读写设备时出错";
    case EFBIG:
      return "文件太大";
    case EMFILE:
    case ENFILE:
      return "打开的文件太多";
    case ELOOP:
      return "符号链接太多或形成了循环";
    case EMLINK:
      return "链接太多";
    case EBUSY:
      return "设备或资源正忙";
    case ETXTBSY:
      return "文件正在被使用";
    case EINVAL:
      return "参数无效";
    case ENOTSUP:
      return "不支持这项操作";
    case EAGAIN:
      return "资源暂时不可用";
    case EINTR:
      return "操作被中断";
    case ENODEV:
    case ENXIO:
      return "设备不存在";
    case ENOMEDIUM:
      return "设备中没有介质";
    case ESTALE:
      return "网络文件系统上的文件已失效";
    case EPIPE:
      return "读取的一方已经关闭";
    case EBADF:
      return "文件描述符无效";
    case ETIMEDOUT:
      return "操作超时";
    case ECANCELED:
      return "操作已取消";
    case ENOSYS:
      return "系统不支持这项功能";
    case EOVERFLOW:
      return "数值超出范围";
    case ESPIPE:
      return "无法在其中定位";
    case EILSEQ:
      return "字符编码无效";
    case EFAULT:
      return "地址无效";
    case ENOLCK:
      return "没有可用的锁";
    case EDEADLK:
      return "操作会造成死锁";
    case EUCLEAN:
      return "文件系统需要修复";
    case ENOTCONN:
      return "连接已断开";
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
      return "网络不可用";
    default:
      return nullptr;
  }
}

// What the thrower of `error` said it was doing, when it wrote that for the user: what() is that
// text, ": " and the English message of the code, and the text of a library is English too.
std::string contextOf(const std::system_error& error) {
  std::string_view text = error.what();
  std::string english = error.code().message();
  if (!text.ends_with(english)) {
    return {};
  }
  text.remove_suffix(english.size());
  if (text.ends_with(": ")) {
    text.remove_suffix(2);
  }
  bool written = std::any_of(text.begin(), text.end(),
                             [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  return written ? std::string(text) : std::string();
}

}  // namespace

Error::Error(std::string description, int systemError)
    : description_(std::make_shared<const std::string>(std::move(description))),
      systemError_(systemError) {}

void throwSystemError(int error, std::string_view doing) {
  throw Error(std::string(doing) + "：" + systemReason(error), error);
}

std::string systemReason(int error) {
  if (error == 0) {
    return "未知错误";
  }
  if (const char* reason = chineseReason(error)) {
    return reason;
  }
  // A rare cause still names itself: its number and the symbol the system documents it under.
  std::string reason = "系统错误 " + std::to_string(error);
  if (const char* symbol = ::strerrorname_np(error)) {
    reason += std::string("（") + symbol + "）";
  }
  return reason;
}

std::string inQuotes(std::string_view text) {
  return "“" + std::string(text) + "”";
}

std::string localizedDescription(const std::exception& error) {
  if (const auto* own = dynamic_cast<const Error*>(&error)) {
    return own->description();
  }
  if (dynamic_cast<const Cancelled*>(&error) != nullptr) {
    return error.what();
  }
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
    return systemReason(ENOMEM);
  }
  // Other libraries' texts are English: only the cause they carry is told, in Chinese.
  if (const auto* fileSystem = dynamic_cast<const std::filesystem::filesystem_error*>(&error)) {
    std::string reason = systemReason(fileSystem->code().value());
    return fileSystem->path1().empty() ? reason
                                       : inQuotes(fileSystem->path1().native()) + "：" + reason;
  }
  if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
    const std::error_category& category = system->code().category();
    if (category != std::generic_category() && category != std::system_category()) {
      return "未知错误";
    }
    std::string reason = systemReason(system->code().value());
    std::string context = contextOf(*system);
    return context.empty() ? reason : context + "：" + reason;
  }
  return "未知错误";
}

std::string localizedDescription(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& caught) {
    return localizedDescription(caught);
  } catch (...) {
    return "未知错误";
  }
}

}  // namespace pairwell
