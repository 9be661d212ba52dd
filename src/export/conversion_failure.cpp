/*
 * Throws one Error whose text joins the file's quoted display name, the target format's name and
 * the given reason.
 */
#include "export/conversion_failure.h"

#include <string>

#include "base/error.h"

namespace pairwell::exporting {

void throwConversionFailure(const OpenedFile& file, TargetFormat target, std::string_view reason) {
  // Every target other than jpeg is named MP4.
  std::string format = target == TargetFormat::jpeg ? "JPEG" : "MP4";
  throw Error("无法把" + inQuotes(file.displayName) + "转换为 " + format + "：" +
              std::string(reason));
}

}  // namespace pairwell::exporting
