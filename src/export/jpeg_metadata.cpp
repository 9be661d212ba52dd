#include "export/jpeg_metadata.h"

#include <exiv2/exiv2.hpp>

#include <iterator>
#include <mutex>
#include <string_view>
#include <utility>

#include "export/conversion_failure.h"

namespace pairwell::exporting {
namespace {

// The namespaces of Google's Motion Photo format 1.0, under the prefixes it writes them with.
constexpr const char* kCameraNamespace = "http://ns.google.com/photos/1.0/camera/";
constexpr const char* kContainerNamespace = "http://ns.google.com/photos/1.0/container/";
constexpr const char* kItemNamespace = "http://ns.google.com/photos/1.0/container/item/";

std::mutex xmpToolkitLock;

void lockXmpToolkit(void* /*data*/, bool lock) {
  if (lock) {
    xmpToolkitLock.lock();
  } else {
    xmpToolkitLock.unlock();
  }
}

// Exiv2's XMP toolkit is global: it is set up once, before any thread uses it, and registers
// namespaces under a lock of ours from then on. Exiv2 would print warnings on the standard error,
// and the program prints nothing.
void prepareExiv2() {
  static std::once_flag prepared;
  std::call_once(prepared, [] {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::XmpParser::initialize(lockXmpToolkit, nullptr);
    Exiv2::XmpProperties::registerNs(kCameraNamespace, "Camera");
    Exiv2::XmpProperties::registerNs(kContainerNamespace, "Container");
    Exiv2::XmpProperties::registerNs(kItemNamespace, "Item");
  });
}

// Runs `work`, turning what exiv2 throws into the failure of converting `source` for `reason`.
template <typename Work>
auto atExiv2Boundary(const OpenedFile& source, std::string_view reason, Work&& work) {
  try {
    return std::forward<Work>(work)();
  } catch (const Exiv2::AnyError&) {
    throwConversionFailure(source, TargetFormat::jpeg, reason);
  }
}

void setWhereGiven(Exiv2::ExifData& exif, const char* key, std::uint32_t value) {
  auto found = exif.findKey(Exiv2::ExifKey(key));
  if (found != exif.end()) {
    found->setValue(std::to_string(value));
  }
}

}  // namespace

JpegMetadata::JpegMetadata(std::string_view jpeg, const OpenedFile& source) : source_(source) {
  prepareExiv2();
  atExiv2Boundary(source_, kDamaged, [&] {
    // Exiv2 reads the caller's bytes in place and writes into memory of its own.
    Exiv2::BasicIo::AutoPtr io(new Exiv2::MemIo(reinterpret_cast<const Exiv2::byte*>(jpeg.data()),
                                                static_cast<long>(jpeg.size())));
    image_ = std::make_unique<Exiv2::JpegImage>(io, false);
    if (!image_->good()) {
      throwConversionFailure(source_, TargetFormat::jpeg, kDamaged);
    }
    image_->readMetadata();
  });
}

JpegMetadata::~JpegMetadata() = default;

int JpegMetadata::orientation() const {
  const Exiv2::ExifData& exif = image_->exifData();
  auto found = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
  if (found == exif.end() || found->count() == 0) {
    return 1;
  }
  long value = found->toLong();
  return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
}

bool JpegMetadata::takeExif(std::span<const std::uint8_t> tiff) {
  Exiv2::ExifData exif;
  try {
    Exiv2::ExifParser::decode(exif, tiff.data(), static_cast<std::uint32_t>(tiff.size()));
  } catch (const Exiv2::AnyError&) {
    // The picture matters more than what is said about it: a photo whose Exif is broken is still
    // converted, without it.
    return false;
  }
  image_->setExifData(exif);
  return true;
}

void JpegMetadata::takeIccProfile(std::span<const std::uint8_t> profile) {
  // An ICC profile starts with its own length; one that does not match is left out rather than
  // written broken.
  if (profile.size() < 128 || (std::uint32_t{profile[0]} << 24 | std::uint32_t{profile[1]} << 16 |
                               std::uint32_t{profile[2]} << 8 | profile[3]) != profile.size()) {
    return;
  }
  atExiv2Boundary(source_, kDamaged, [&] {
    Exiv2::DataBuf copy(profile.data(), static_cast<long>(profile.size()));
    image_->setIccProfile(copy, false);
  });
}

void JpegMetadata::takeMetadataOf(JpegMetadata& other) {
  atExiv2Boundary(source_, kDamaged, [&] {
    image_->setExifData(other.image_->exifData());
    image_->setIptcData(other.image_->iptcData());
    image_->setXmpPacket(other.image_->xmpPacket());
    image_->setXmpData(other.image_->xmpData());
    image_->setComment(other.image_->comment());
    if (other.image_->iccProfileDefined()) {
      Exiv2::DataBuf* profile = other.image_->iccProfile();
      Exiv2::DataBuf copy(profile->pData_, profile->size_);
      image_->setIccProfile(copy, false);
    } else {
      image_->clearIccProfile();
    }
  });
}

void JpegMetadata::markUpright(int width, int height) {
  atExiv2Boundary(source_, kMetadataUnwritable, [&] {
    Exiv2::ExifData& exif = image_->exifData();
    exif["Exif.Image.Orientation"] = std::uint16_t{1};
    setWhereGiven(exif, "Exif.Photo.PixelXDimension", static_cast<std::uint32_t>(width));
    setWhereGiven(exif, "Exif.Photo.PixelYDimension", static_cast<std::uint32_t>(height));
    Exiv2::XmpData& xmp = image_->xmpData();
    auto xmpOrientation = xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation"));
    if (xmpOrientation != xmp.end()) {
      xmpOrientation->setValue("1");
    }
  });
}

void JpegMetadata::describeMotionPhoto(std::uint64_t movieLength,
                                       std::int64_t presentationTimestampUs) {
  atExiv2Boundary(source_, kMetadataUnwritable, [&] {
    Exiv2::XmpData& xmp = image_->xmpData();
    for (auto datum = xmp.begin(); datum != xmp.end();) {
      datum = datum->groupName() == "Container" ? xmp.erase(datum) : std::next(datum);
    }
    xmp["Xmp.Camera.MotionPhoto"] = "1";
    xmp["Xmp.Camera.MotionPhotoVersion"] = "1";
    xmp["Xmp.Camera.MotionPhotoPresentationTimestampUs"] = std::to_string(presentationTimestampUs);

    // Container:Directory is an ordered array of Container:Item structures, one per item of the
    // file in the order they lie in it: the JPEG, then the movie after its end.
    Exiv2::XmpTextValue sequence;
    sequence.setXmpArrayType(Exiv2::XmpValue::xaSeq);
    xmp.add(Exiv2::XmpKey("Xmp.Container.Directory"), &sequence);
    auto addItem = [&xmp](int index, const char* mime, const char* semantic) {
      std::string path = "Xmp.Container.Directory[" + std::to_string(index) + "]/Container:Item";
      Exiv2::XmpTextValue structure;
      structure.setXmpStruct();
      xmp.add(Exiv2::XmpKey(path), &structure);
      xmp[path + "/Item:Mime"] = mime;
      xmp[path + "/Item:Semantic"] = semantic;
      return path;
    };
    // The primary item's length is that of the whole file before the next item; it says 0, as
    // readers find the JPEG's end themselves, and no padding follows it.
    std::string primary = addItem(1, "image/jpeg", "Primary");
    xmp[primary + "/Item:Length"] = "0";
    xmp[primary + "/Item:Padding"] = "0";
    std::string movie = addItem(2, "video/mp4", "MotionPhoto");
    xmp[movie + "/Item:Length"] = std::to_string(movieLength);
  });
}

std::string JpegMetadata::written() {
  return atExiv2Boundary(source_, kMetadataUnwritable, [&] {
    image_->writeMetadata();
    Exiv2::BasicIo& io = image_->io();
    std::string bytes(io.size(), '\0');
    io.seek(0, Exiv2::BasicIo::beg);
    if (io.read(reinterpret_cast<Exiv2::byte*>(bytes.data()), static_cast<long>(bytes.size())) !=
        static_cast<long>(bytes.size())) {
      throwConversionFailure(source_, TargetFormat::jpeg, kMetadataUnwritable);
    }
    return bytes;
  });
}

}  // namespace pairwell::exporting
