#include "media/still_dates.h"

#include <libexif/exif-data.h>
#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "base/descriptor_reads.h"
#include "heif/descriptor_input.h"
#include "heif/heif_owners.h"

namespace pairwell::media {
namespace {

// Exif blocks are at most 64 KiB in a JPEG and a few KiB in a HEIC, and a JPEG has a few dozen
// segments before its image data. Files never come near these bounds; a hostile one cannot make
// the reader walk its whole length, or allocate it.
constexpr int kMostJpegSegments = 256;
constexpr std::size_t kLargestHeicExif = 4 << 20;

constexpr unsigned char kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};

struct DataUnref {
  void operator()(ExifData* data) const { exif_data_unref(data); }
};
using Exif = std::unique_ptr<ExifData, DataUnref>;
using heif::Context;
using heif::Handle;

// The text of an Exif entry up to its first NUL; empty for a missing entry or one that holds no
// text.
std::string textOf(const ExifEntry* entry) {
  if (entry == nullptr || entry->data == nullptr ||
      (entry->format != EXIF_FORMAT_ASCII && entry->format != EXIF_FORMAT_UNDEFINED)) {
    return {};
  }
  const char* text = reinterpret_cast<const char*>(entry->data);
  return std::string(text, ::strnlen(text, entry->size));
}

// The rational at `index` of an entry of rationals, as a number; nothing past its end.
std::optional<double> rationalOf(const ExifEntry* entry, unsigned int index, ExifByteOrder order) {
  if (entry == nullptr || entry->data == nullptr || entry->format != EXIF_FORMAT_RATIONAL ||
      entry->components <= index || entry->size < (index + 1) * 8) {
    return std::nullopt;
  }
  ExifRational value = exif_get_rational(entry->data + index * 8, order);
  if (value.denominator == 0) {
    return std::nullopt;
  }
  return static_cast<double>(value.numerator) / value.denominator;
}

// Degrees from GPS degrees, minutes and seconds, south or west negative.
std::optional<double> degreesOf(const ExifEntry* value, const ExifEntry* reference,
                                ExifByteOrder order, char negative) {
  std::string side = textOf(reference);
  std::optional<double> degrees = rationalOf(value, 0, order);
  if (side.empty() || !degrees) {
    return std::nullopt;
  }
  double total = *degrees + rationalOf(value, 1, order).value_or(0) / 60 +
                 rationalOf(value, 2, order).value_or(0) / 3600;
  return side.front() == negative ? -total : total;
}

// What an Exif block that starts with "Exif\0\0" says.
StillDetails detailsOfExifBlock(const unsigned char* block, std::size_t size) {
  if (block == nullptr || size < sizeof kExifHeader || size > kLargestHeicExif) {
    return {};
  }
  Exif exif(exif_data_new());
  if (!exif) {
    throw std::bad_alloc();
  }
  // By default libexif mends what it loads to follow the standard; the dates are wanted exactly
  // as the file has them.
  exif_data_unset_option(exif.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_load_data(exif.get(), block, static_cast<unsigned int>(size));
  StillDetails details;
  if (ExifContent* content = exif->ifd[EXIF_IFD_EXIF]) {
    details.dates = StillDates{
        .dateTimeOriginal = textOf(exif_content_get_entry(content, EXIF_TAG_DATE_TIME_ORIGINAL)),
        .subSecTimeOriginal =
            textOf(exif_content_get_entry(content, EXIF_TAG_SUB_SEC_TIME_ORIGINAL)),
        .offsetTimeOriginal =
            textOf(exif_content_get_entry(content, EXIF_TAG_OFFSET_TIME_ORIGINAL)),
    };
  }
  if (ExifContent* content = exif->ifd[EXIF_IFD_0]) {
    details.make = textOf(exif_content_get_entry(content, EXIF_TAG_MAKE));
    details.model = textOf(exif_content_get_entry(content, EXIF_TAG_MODEL));
  }
  if (ExifContent* gps = exif->ifd[EXIF_IFD_GPS]) {
    ExifByteOrder order = exif_data_get_byte_order(exif.get());
    auto entry = [gps](ExifTag tag) { return exif_content_get_entry(gps, tag); };
    std::optional<double> latitude =
        degreesOf(entry(static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE)),
                  entry(static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE_REF)), order, 'S');
    std::optional<double> longitude =
        degreesOf(entry(static_cast<ExifTag>(EXIF_TAG_GPS_LONGITUDE)),
                  entry(static_cast<ExifTag>(EXIF_TAG_GPS_LONGITUDE_REF)), order, 'W');
    if (latitude && longitude && std::abs(*latitude) <= 90 && std::abs(*longitude) <= 180) {
      details.position = GeoPosition{*latitude, *longitude};
    }
  }
  return details;
}

// What is wanted of a still: the dates alone stop reading once the Exif is found.
enum class Wanted { dates, details };

struct StillDimensions {
  int width = 0;
  int height = 0;
};

// What the JPEG open at `fd` says: the first APP1 segment that holds an Exif block, and the frame
// header's size. The segments before the image data are walked by their lengths, reading their
// markers alone until those. (libexif's ExifLoader gives up at the markers it does not know, APP6
// to APP9, APP12 as Photoshop writes it, APP15, which may come before the Exif block.)
StillDetails jpegDetails(int fd, Wanted wanted) {
  constexpr unsigned char kStartOfScan = 0xDA;
  constexpr unsigned char kEndOfImage = 0xD9;
  constexpr unsigned char kApp1 = 0xE1;
  StillDetails details;
  bool exifFound = false;
  std::int64_t at = 2;  // past the start of image
  for (int segment = 0; segment < kMostJpegSegments; ++segment) {
    unsigned char header[4 + sizeof kExifHeader];
    std::optional<std::size_t> got = readAt(fd, header, sizeof header, at);
    if (!got || *got < 4 || header[0] != 0xFF) {
      return details;
    }
    unsigned char marker = header[1];
    if (marker == 0xFF) {  // a fill byte before the marker
      ++at;
      continue;
    }
    if (marker == kStartOfScan || marker == kEndOfImage) {
      return details;
    }
    // TEM and the restart markers stand alone, without a length.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    std::size_t length = (std::size_t{header[2]} << 8) | header[3];
    if (length < 2) {
      return details;
    }
    if (marker == kApp1 && !exifFound && *got == sizeof header &&
        std::memcmp(header + 4, kExifHeader, sizeof kExifHeader) == 0) {
      std::vector<unsigned char> block(length - 2);
      got = readAt(fd, block.data(), block.size(), at + 4);
      if (!got) {
        return details;
      }
      // A file cut short inside the block gives what it has.
      details = detailsOfExifBlock(block.data(), *got);
      exifFound = true;
      if (wanted == Wanted::dates) {
        return details;
      }
    }
    // A frame header (SOF0 to SOF15, but DHT, JPG and DAC): precision, height, width.
    bool frameHeader =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frameHeader && wanted == Wanted::details && details.width == 0 && length >= 7) {
      unsigned char frame[5];
      got = readAt(fd, frame, sizeof frame, at + 4);
      if (got && *got == sizeof frame) {
        details.height = (frame[1] << 8) | frame[2];
        details.width = (frame[3] << 8) | frame[4];
      }
      // The Exif comes before the frame, if at all.
      return details;
    }
    at += 2 + static_cast<std::int64_t>(length);
  }
  return details;
}

// Whether `bytes`, the start of an item's data, is the start of an Exif item: the offset to the
// TIFF header, then the header, with "Exif\0\0" before it or not.
bool looksLikeExifItem(const unsigned char* bytes, std::size_t size) {
  if (size < 4) {
    return false;
  }
  std::size_t skip = (std::size_t{bytes[0]} << 24) | (std::size_t{bytes[1]} << 16) |
                     (std::size_t{bytes[2]} << 8) | bytes[3];
  if (skip > size - 4 || size - 4 - skip < 4) {
    return false;
  }
  const unsigned char* tiff = bytes + 4 + skip;
  return std::memcmp(tiff, "MM\0*", 4) == 0 || std::memcmp(tiff, "II*\0", 4) == 0 ||
         (size - 4 - skip >= sizeof kExifHeader &&
          std::memcmp(tiff, kExifHeader, sizeof kExifHeader) == 0);
}

// libheif reads the still through this, as through any DescriptorInput. libheif 1.15 also reads
// the data of every item while it opens a file: the picture's tiles and thumbnails, which is
// almost all of it. Those reads are large ones inside a top-level 'mdat' box; unless they start
// like an Exif item they are answered without reading the file, leaving libheif's buffer as it
// made it (zeros), since nothing here decodes a picture.
class HeifSource : public heif::DescriptorInput {
 public:
  HeifSource(int fd, std::int64_t size) : DescriptorInput(fd, size), size_(size) {
    findMediaData();
  }

 private:
  // Larger than any box's fields.
  static constexpr std::size_t kLargeRead = 16 << 10;
  // Enough to see the offset to an Exif item's TIFF header and what lies there.
  static constexpr std::size_t kItemStart = 64;
  static constexpr int kMostTopLevelBoxes = 64;

  bool read(void* into, std::size_t size, std::int64_t offset) override {
    if (size > kLargeRead && inMediaData(offset)) {
      unsigned char start[kItemStart];
      std::size_t peek = std::min(size, sizeof start);
      if (!readAt(start, peek, offset)) {
        return false;
      }
      if (!looksLikeExifItem(start, peek)) {
        return offset <= size_ - static_cast<std::int64_t>(size);
      }
    }
    return readAt(into, size, offset);
  }

  bool readAt(void* into, std::size_t size, std::int64_t offset) {
    return reads().read(into, size, offset);
  }

  // Remembers where the contents of the top-level 'mdat' boxes lie.
  void findMediaData() {
    std::int64_t at = 0;
    for (int boxes = 0; boxes < kMostTopLevelBoxes && at <= size_ - 8; ++boxes) {
      unsigned char header[16];
      if (!readAt(header, 8, at)) {
        return;
      }
      std::uint64_t boxSize = bigEndian(header, 4);
      std::int64_t headerSize = 8;
      if (boxSize == 1) {
        if (at > size_ - 16 || !readAt(header + 8, 8, at + 8)) {
          return;
        }
        boxSize = bigEndian(header + 8, 8);
        headerSize = 16;
      } else if (boxSize == 0) {
        boxSize = static_cast<std::uint64_t>(size_ - at);
      }
      if (boxSize < static_cast<std::uint64_t>(headerSize) ||
          boxSize > static_cast<std::uint64_t>(size_ - at)) {
        return;
      }
      if (std::memcmp(header + 4, "mdat", 4) == 0) {
        mediaData_.push_back({at + headerSize, at + static_cast<std::int64_t>(boxSize)});
      }
      at += static_cast<std::int64_t>(boxSize);
    }
  }

  bool inMediaData(std::int64_t offset) const {
    return std::any_of(mediaData_.begin(), mediaData_.end(), [&](const auto& range) {
      return offset >= range.first && offset < range.second;
    });
  }

  static std::uint64_t bigEndian(const unsigned char* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
      value = (value << 8) | bytes[i];
    }
    return value;
  }

  std::int64_t size_;
  // [start, end) of each top-level 'mdat' box's contents.
  std::vector<std::pair<std::int64_t, std::int64_t>> mediaData_;
};

// What a HEIF metadata item of type "Exif" says: four bytes, the big-endian offset from their
// end to the TIFF header, then the Exif data.
StillDetails detailsOfHeifExif(const std::vector<unsigned char>& item) {
  if (item.size() < 4) {
    return {};
  }
  std::uint32_t skip = (std::uint32_t{item[0]} << 24) | (std::uint32_t{item[1]} << 16) |
                       (std::uint32_t{item[2]} << 8) | item[3];
  if (skip > item.size() - 4) {
    return {};
  }
  const unsigned char* tiff = item.data() + 4 + skip;
  std::size_t size = item.size() - 4 - skip;
  // Writers point past the "Exif\0\0" that libexif looks for (or to the TIFF header with none).
  if (skip >= sizeof kExifHeader &&
      std::memcmp(tiff - sizeof kExifHeader, kExifHeader, sizeof kExifHeader) == 0) {
    return detailsOfExifBlock(tiff - sizeof kExifHeader, size + sizeof kExifHeader);
  }
  if (size >= sizeof kExifHeader && std::memcmp(tiff, kExifHeader, sizeof kExifHeader) == 0) {
    return detailsOfExifBlock(tiff, size);
  }
  std::vector<unsigned char> block(kExifHeader, kExifHeader + sizeof kExifHeader);
  block.insert(block.end(), tiff, tiff + size);
  return detailsOfExifBlock(block.data(), block.size());
}

StillDetails heifDetails(int fd) {
  std::optional<std::int64_t> size = fileSize(fd);
  if (!size) {
    return {};
  }
  HeifSource source(fd, *size);
  Context context(heif_context_alloc());
  if (!context) {
    throw std::bad_alloc();
  }
  if (heif_context_read_from_reader(context.get(), HeifSource::reader(), source.userData(), nullptr)
          .code != heif_error_Ok) {
    return {};
  }
  heif_image_handle* primaryHandle = nullptr;
  if (heif_context_get_primary_image_handle(context.get(), &primaryHandle).code != heif_error_Ok) {
    return {};
  }
  Handle primary(primaryHandle);
  // The size as it shows, turned and cropped as the file says, from its properties alone.
  StillDimensions shown{heif_image_handle_get_width(primary.get()),
                        heif_image_handle_get_height(primary.get())};
  int count = heif_image_handle_get_number_of_metadata_blocks(primary.get(), "Exif");
  std::vector<heif_item_id> ids(static_cast<std::size_t>(std::max(count, 0)));
  count = heif_image_handle_get_list_of_metadata_block_IDs(primary.get(), "Exif", ids.data(),
                                                           static_cast<int>(ids.size()));
  std::optional<StillDetails> found;
  for (int i = 0; i < count; ++i) {
    heif_item_id id = ids[static_cast<std::size_t>(i)];
    std::size_t itemSize = heif_image_handle_get_metadata_size(primary.get(), id);
    if (itemSize == 0 || itemSize > kLargestHeicExif ||
        itemSize > static_cast<std::size_t>(*size)) {
      continue;
    }
    std::vector<unsigned char> item(itemSize);
    if (heif_image_handle_get_metadata(primary.get(), id, item.data()).code != heif_error_Ok) {
      continue;
    }
    StillDetails details = detailsOfHeifExif(item);
    // The first item with dates, else the first that says anything.
    if (details.dates != StillDates{} || (!found && details != StillDetails{})) {
      found = std::move(details);
      if (found->dates != StillDates{}) {
        break;
      }
    }
  }
  StillDetails details = found.value_or(StillDetails{});
  details.width = shown.width;
  details.height = shown.height;
  return details;
}

}  // namespace

namespace {

StillDetails stillDetails(int fd, Wanted wanted) {
  unsigned char start[12];
  std::optional<std::size_t> got = readAt(fd, start, sizeof start, 0);
  if (!got || *got < 3) {
    return {};
  }
  if (start[0] == 0xFF && start[1] == 0xD8 && start[2] == 0xFF) {
    return jpegDetails(fd, wanted);
  }
  if (heif_check_filetype(start, static_cast<int>(*got)) != heif_filetype_no) {
    return heifDetails(fd);
  }
  return {};
}

}  // namespace

StillDates readStillDates(int fd) {
  return stillDetails(fd, Wanted::dates).dates;
}

StillDetails readStillDetails(int fd) {
  return stillDetails(fd, Wanted::details);
}

}  // namespace pairwell::media
