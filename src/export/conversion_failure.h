#pragma once

#include <string_view>

#include "export/opened_file.h"

namespace pairwell::exporting {

// What a half was being turned into when it failed.
enum class TargetFormat { jpeg, mp4 };

// The reasons failure texts give, in the user's words.
inline constexpr std::string_view kDamaged = "文件已损坏";
inline constexpr std::string_view kNotAPhoto = "不是 HEIC 或 JPEG 照片";
inline constexpr std::string_view kNotAMovie = "不是 QuickTime 或 MP4 影片";
inline constexpr std::string_view kNoPicture = "影片中没有画面";
inline constexpr std::string_view kUnsupportedPicture = "照片的格式不受支持";
inline constexpr std::string_view kMetadataUnwritable = "无法写入照片的元数据";

// Throws an Error that names `file` and says what it could not be turned into, and why:
// "无法把“IMG_0001.HEIC”转换为 JPEG：文件已损坏".
[[noreturn]] void throwConversionFailure(const OpenedFile& file, TargetFormat target,
                                         std::string_view reason);

}  // namespace pairwell::exporting
