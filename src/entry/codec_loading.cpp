// The program's own definitions of the functions through which the photo library reaches
// the codecs. They stand in for the media and export libraries' definitions, which this program
// does not link (see program_modules.h): each loads the codecs part on its first call and hands
// over to it; prepareCaptureMomentReading loads it ahead. Tests and the window link the libraries'
// definitions instead.

#include <dlfcn.h>

#include <sys/stat.h>

#include "base/error.h"
#include "entry/program_modules.h"
#include "export/motion_photo.h"
#include "export/still_export.h"
#include "media/capture_moment_reading.h"

namespace pairwell {

namespace {

// The codecs' functions, loaded once for the whole process (the part is never unloaded); null
// when the part is missing or cannot be loaded.
const CodecEntryPoints* codecs() {
  static const CodecEntryPoints* const loaded = []() -> const CodecEntryPoints* {
    void* module = openProgramModule(codecModuleFile);
    auto* entryPoints =
        module != nullptr
            ? reinterpret_cast<CodecEntryPointsFunction*>(dlsym(module, codecEntryPoint))
            : nullptr;
    return entryPoints != nullptr ? entryPoints() : nullptr;
  }();
  return loaded;
}

const CodecEntryPoints& codecsForExport() {
  const CodecEntryPoints* loaded = codecs();
  if (loaded == nullptr) {
    throw Error("无法导出：这个 Pairwell 缺少转换照片和影片的部分（" +
                std::string(codecModuleFile) + "），请重新安装。");
  }
  return *loaded;
}

}  // namespace

namespace media {

CaptureMoment captureMomentOf(int stillFd, int movieFd, const struct stat& stillStatus,
                              Moment now) {
  if (const CodecEntryPoints* loaded = codecs()) {
    return loaded->captureMomentOf(stillFd, movieFd, stillStatus, now);
  }
  // Reading the moment never fails an import: without the readers, the still's modification
  // time and then the import's moment are what is known.
  return chooseCaptureMoment({}, {}, momentOf(stillStatus.st_mtim), now);
}

void prepareCaptureMomentReading() noexcept {
  (void)codecs();
}

}  // namespace media

namespace exporting {

std::string stillAsJpeg(const OpenedFile& still) {
  return codecsForExport().stillAsJpeg(still);
}

std::string motionPhoto(const OpenedFile& still, const OpenedFile& movie) {
  return codecsForExport().motionPhoto(still, movie);
}

}  // namespace exporting

}  // namespace pairwell
