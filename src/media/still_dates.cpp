#include "media/still_dates.h"

#include <libexif/exif-data.h>
#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "media/descriptor_reads.h"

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
struct ContextFree {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease {
  void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
using Exif = std::unique_ptr<ExifData, DataUnref>;
using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<heif_image_handle, HandleRelease>;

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

// The dates of an Exif block that starts with "Exif\0\0".
StillDates datesOfExifBlock(const unsigned char* block, std::size_t size) {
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
  ExifContent* content = exif->ifd[EXIF_IFD_EXIF];
  if (content == nullptr) {
    return {};
  }
  return StillDates{
      .dateTimeOriginal = textOf(exif_content_get_entry(content, EXIF_TAG_DATE_TIME_ORIGINAL)),
      .subSecTimeOriginal = textOf(exif_content_get_entry(content, EXIF_TAG_SUB_SEC_TIME_ORIGINAL)),
      .offsetTimeOriginal = textOf(exif_content_get_entry(content, EXIF_TAG_OFFSET_TIME_ORIGINAL)),
  };
}

// The dates of the JPEG open at `fd`, from the first APP1 segment that holds an Exif block. The
// segments before the image data are walked by their lengths, reading their markers alone until
// that one. (libexif's ExifLoader gives up at the markers it does not know, APP6 to APP9, APP12
// as Photoshop writes it, APP15, which may come before the Exif block.)
StillDates jpegDates(int fd) {
  constexpr unsigned char kStartOfScan = 0xDA;
  constexpr unsigned char kEndOfImage = 0xD9;
  constexpr unsigned char kApp1 = 0xE1;
  std::int64_t at = 2;  // past the start of image
  for (int segment = 0; segment < kMostJpegSegments; ++segment) {
    unsigned char header[4 + sizeof kExifHeader];
    std::optional<std::size_t> got = readAt(fd, header, sizeof header, at);
    if (!got || *got < 4 || header[0] != 0xFF) {
      return {};
    }
    unsigned char marker = header[1];
    if (marker == 0xFF) {  // a fill byte before the marker
      ++at;
      continue;
    }
    if (marker == kStartOfScan || marker == kEndOfImage) {
      return {};
    }
    // TEM and the restart markers stand alone, without a length.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    std::size_t length = (std::size_t{header[2]} << 8) | header[3];
    if (length < 2) {
      return {};
    }
    if (marker == kApp1 && *got == sizeof header &&
        std::memcmp(header + 4, kExifHeader, sizeof kExifHeader) == 0) {
      std::vector<unsigned char> block(length - 2);
      got = readAt(fd, block.data(), block.size(), at + 4);
      if (!got) {
        return {};
      }
      // A file cut short inside the block gives what it has.
      return datesOfExifBlock(block.data(), *got);
    }
    at += 2 + static_cast<std::int64_t>(length);
  }
  return {};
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

// libheif reads through this: pread at a position of its own, the size from fstat. It reads a
// box's fields a few bytes at a time, so the reads are served from a window of the file.
//
// libheif 1.15 also reads the data of every item while it opens a file: the picture's tiles and
// thumbnails, which is almost all of it. Those reads ask for more than a window inside a top-level
// 'mdat' box; unless they start like an Exif item they are answered without reading the file,
// leaving libheif's buffer as it made it (zeros), since nothing here decodes a picture.
class HeifSource {
 public:
  HeifSource(int fd, std::int64_t size) : fd_(fd), size_(size) { findMediaData(); }

  static const heif_reader* reader() {
    static const heif_reader functions = {
        .reader_api_version = 1,
        .get_position = [](void* self) { return static_cast<HeifSource*>(self)->position_; },
        .read =
            [](void* into, std::size_t size, void* self) {
              auto* source = static_cast<HeifSource*>(self);
              if (!source->readItemOrHeader(into, size, source->position_)) {
                return 1;
              }
              source->position_ += static_cast<std::int64_t>(size);
              return 0;
            },
        .seek =
            [](std::int64_t position, void* self) {
              static_cast<HeifSource*>(self)->position_ = position;
              return 0;
            },
        .wait_for_file_size =
            [](std::int64_t size, void* self) {
              return size <= static_cast<HeifSource*>(self)->size_
                         ? heif_reader_grow_status_size_reached
                         : heif_reader_grow_status_size_beyond_eof;
            },
    };
    return &functions;
  }

 private:
  static constexpr std::size_t kWindowSize = 16 << 10;
  // Enough to see the offset to an Exif item's TIFF header and what lies there.
  static constexpr std::size_t kItemStart = 64;
  static constexpr int kMostTopLevelBoxes = 64;

  bool readItemOrHeader(void* into, std::size_t size, std::int64_t offset) {
    if (size > kWindowSize && inMediaData(offset)) {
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

  // Reads exactly `size` bytes at `offset`.
  bool readAt(void* into, std::size_t size, std::int64_t offset) {
    if (offset < 0 || size > static_cast<std::size_t>(size_) ||
        offset > size_ - static_cast<std::int64_t>(size)) {
      return false;
    }
    if (size > kWindowSize) {
      std::optional<std::size_t> got = media::readAt(fd_, into, size, offset);
      return got && *got == size;
    }
    auto windowEnd = windowStart_ + static_cast<std::int64_t>(window_.size());
    if (offset < windowStart_ || offset + static_cast<std::int64_t>(size) > windowEnd) {
      window_.resize(kWindowSize);
      std::optional<std::size_t> got = media::readAt(fd_, window_.data(), kWindowSize, offset);
      window_.resize(got ? *got : 0);
      windowStart_ = offset;
      if (window_.size() < size) {
        return false;
      }
    }
    std::memcpy(into, window_.data() + (offset - windowStart_), size);
    return true;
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

  int fd_;
  std::int64_t size_;
  std::int64_t position_ = 0;
  std::vector<unsigned char> window_;
  std::int64_t windowStart_ = 0;
  // [start, end) of each top-level 'mdat' box's contents.
  std::vector<std::pair<std::int64_t, std::int64_t>> mediaData_;
};

// The dates of a HEIF metadata item of type "Exif": four bytes, the big-endian offset from their
// end to the TIFF header, then the Exif data.
StillDates datesOfHeifExif(const std::vector<unsigned char>& item) {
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
    return datesOfExifBlock(tiff - sizeof kExifHeader, size + sizeof kExifHeader);
  }
  if (size >= sizeof kExifHeader && std::memcmp(tiff, kExifHeader, sizeof kExifHeader) == 0) {
    return datesOfExifBlock(tiff, size);
  }
  std::vector<unsigned char> block(kExifHeader, kExifHeader + sizeof kExifHeader);
  block.insert(block.end(), tiff, tiff + size);
  return datesOfExifBlock(block.data(), block.size());
}

StillDates heifDates(int fd) {
  std::optional<std::int64_t> size = fileSize(fd);
  if (!size) {
    return {};
  }
  HeifSource source(fd, *size);
  Context context(heif_context_alloc());
  if (!context) {
    throw std::bad_alloc();
  }
  if (heif_context_read_from_reader(context.get(), HeifSource::reader(), &source, nullptr).code !=
      heif_error_Ok) {
    return {};
  }
  heif_image_handle* primaryHandle = nullptr;
  if (heif_context_get_primary_image_handle(context.get(), &primaryHandle).code != heif_error_Ok) {
    return {};
  }
  Handle primary(primaryHandle);
  int count = heif_image_handle_get_number_of_metadata_blocks(primary.get(), "Exif");
  std::vector<heif_item_id> ids(static_cast<std::size_t>(std::max(count, 0)));
  count = heif_image_handle_get_list_of_metadata_block_IDs(primary.get(), "Exif", ids.data(),
                                                           static_cast<int>(ids.size()));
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
    StillDates dates = datesOfHeifExif(item);
    if (dates != StillDates{}) {
      return dates;
    }
  }
  return {};
}

}  // namespace

StillDates readStillDates(int fd) {
  unsigned char start[12];
  std::optional<std::size_t> got = readAt(fd, start, sizeof start, 0);
  if (!got || *got < 3) {
    return {};
  }
  if (start[0] == 0xFF && start[1] == 0xD8 && start[2] == 0xFF) {
    return jpegDates(fd);
  }
  if (heif_check_filetype(start, static_cast<int>(*got)) != heif_filetype_no) {
    return heifDates(fd);
  }
  return {};
}

}  // namespace pairwell::media
