#include "scan/importer_error.h"

#include <utility>

namespace pairwell {
namespace {

std::string describe(ImporterError::Kind kind, const std::string& payload,
                     const std::string& reason) {
  switch (kind) {
    case ImporterError::Kind::unsupportedInput:
      return "不支持的文件：" + payload;
    case ImporterError::Kind::unzipFailed:
      return "ZIP 解压失败：" + payload;
    case ImporterError::Kind::photosFailed:
      return "写入“照片”失败：" + payload;
    case ImporterError::Kind::noPairs:
      return "没有找到可以配对的 JPG/HEIC 与 MOV。请确认两个文件来自同一张实况照片。";
    case ImporterError::Kind::photosDenied:
      // On Linux the photo library is a folder: what keeps it shut is the folder's permission, so
      // the text names the folder and why it cannot be written, instead of a settings page.
      return "没有获得“照片”写入权限。" +
             (payload.empty() ? std::string()
                              : "无法写入文件夹" + inQuotes(payload) + "：" + reason + "。");
  }
  return {};
}

}  // namespace

ImporterError::ImporterError(Kind kind, std::string payload, const std::string& reason)
    : Error(describe(kind, payload, reason)), kind_(kind), payload_(std::move(payload)) {}

ImporterError ImporterError::unsupportedInput(std::string fileName) {
  return ImporterError(Kind::unsupportedInput, std::move(fileName));
}
ImporterError ImporterError::unzipFailed(std::string message) {
  return ImporterError(Kind::unzipFailed, std::move(message));
}
ImporterError ImporterError::photosFailed(std::string message) {
  return ImporterError(Kind::photosFailed, std::move(message));
}
ImporterError ImporterError::noPairs() {
  return ImporterError(Kind::noPairs, {});
}
ImporterError ImporterError::photosDenied(std::string folder, std::string reason) {
  return ImporterError(Kind::photosDenied, std::move(folder), reason);
}

}  // namespace pairwell
