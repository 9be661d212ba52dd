#include "export/movie_export.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "base/descriptor_reads.h"
#include "base/error.h"
#include "export/conversion_failure.h"
#include "export/descriptor_reading.h"

namespace pairwell::exporting {
namespace {

// The size of the buffers between libavformat and the callbacks below.
constexpr int kBufferSize = 64 * 1024;

struct InputClose {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct OutputFree {
  void operator()(AVFormatContext* context) const { avformat_free_context(context); }
};
struct IoFree {
  void operator()(AVIOContext* io) const {
    // The buffer may have been replaced by libavformat; the one it holds now is freed.
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
};
struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using Input = std::unique_ptr<AVFormatContext, InputClose>;
using Output = std::unique_ptr<AVFormatContext, OutputFree>;
using Io = std::unique_ptr<AVIOContext, IoFree>;
using Packet = std::unique_ptr<AVPacket, PacketFree>;

// The program prints nothing, and libavformat would log damaged input on the standard error.
void silenceLibav() {
  static std::once_flag silenced;
  std::call_once(silenced, [] { av_log_set_level(AV_LOG_QUIET); });
}

// libavformat reads the movie through these callbacks, which only pread the caller's descriptor.
// A failure of the system is kept here, as it cannot be thrown through libavformat.
struct DescriptorInput {
  int fd = -1;
  std::int64_t size = 0;
  std::int64_t position = 0;
  int error = 0;
};

int readInput(void* opaque, std::uint8_t* buffer, int size) {
  auto* input = static_cast<DescriptorInput*>(opaque);
  std::optional<std::size_t> got =
      readAt(input->fd, buffer, static_cast<std::size_t>(size), input->position);
  if (!got) {
    input->error = errno;
    return AVERROR(input->error);
  }
  if (*got == 0) {
    return AVERROR_EOF;
  }
  input->position += static_cast<std::int64_t>(*got);
  return static_cast<int>(*got);
}

std::int64_t seekInput(void* opaque, std::int64_t offset, int whence) {
  auto* input = static_cast<DescriptorInput*>(opaque);
  std::int64_t target = 0;
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
      return input->size;
    case SEEK_SET:
      target = offset;
      break;
    case SEEK_CUR:
      target = input->position + offset;
      break;
    case SEEK_END:
      target = input->size + offset;
      break;
    default:
      return AVERROR(EINVAL);
  }
  if (target < 0) {
    return AVERROR(EINVAL);
  }
  input->position = target;
  return target;
}

// The MP4 grows in memory; the muxer seeks back to fill in sizes and writes the index at the end.
struct MemoryOutput {
  std::string bytes;
  std::size_t position = 0;
  bool outOfMemory = false;
};

int writeOutput(void* opaque, std::uint8_t* buffer, int size) {
  auto* output = static_cast<MemoryOutput*>(opaque);
  auto count = static_cast<std::size_t>(size);
  try {
    if (output->position + count > output->bytes.size()) {
      output->bytes.resize(output->position + count);
    }
  } catch (const std::bad_alloc&) {
    // Nothing may be thrown through libavformat: it is told, and the failure comes back to us.
    output->outOfMemory = true;
    return AVERROR(ENOMEM);
  }
  std::memcpy(output->bytes.data() + output->position, buffer, count);
  output->position += count;
  return size;
}

std::int64_t seekOutput(void* opaque, std::int64_t offset, int whence) {
  auto* output = static_cast<MemoryOutput*>(opaque);
  auto size = static_cast<std::int64_t>(output->bytes.size());
  std::int64_t target = 0;
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
      return size;
    case SEEK_SET:
      target = offset;
      break;
    case SEEK_CUR:
      target = static_cast<std::int64_t>(output->position) + offset;
      break;
    case SEEK_END:
      target = size + offset;
      break;
    default:
      return AVERROR(EINVAL);
  }
  if (target < 0) {
    return AVERROR(EINVAL);
  }
  output->position = static_cast<std::size_t>(target);
  return target;
}

// No file is opened by name: what a movie refers to outside itself stays unread.
int refuseOpening(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  return AVERROR(EPERM);
}

Io ioContext(void* opaque, int writable, int (*read)(void*, std::uint8_t*, int),
             int (*write)(void*, std::uint8_t*, int),
             std::int64_t (*seek)(void*, std::int64_t, int)) {
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
  if (buffer == nullptr) {
    throw std::bad_alloc();
  }
  AVIOContext* io = avio_alloc_context(buffer, kBufferSize, writable, opaque, read, write, seek);
  if (io == nullptr) {
    av_free(buffer);
    throw std::bad_alloc();
  }
  return Io(io);
}

// Whether `start`, the first bytes of a file, look like a QuickTime or MP4 file: a box whose type
// is one that begins them, and no brand of HEIF pictures, which share the format. Tells a damaged
// movie from something else.
bool looksLikeMovie(std::string_view start) {
  if (start.size() < 8) {
    return false;
  }
  std::string_view type = start.substr(4, 4);
  if (type == "ftyp") {
    std::string_view brand = start.substr(8, 4);
    for (std::string_view picture : {"mif1", "msf1", "heic", "heix", "heim", "heis", "hevc", "hevx",
                                     "hevm", "hevs", "avif", "avis"}) {
      if (brand == picture) {
        return false;
      }
    }
    return true;
  }
  for (std::string_view known : {"moov", "mdat", "wide", "free", "skip", "pnot"}) {
    if (type == known) {
      return true;
    }
  }
  return false;
}

class Remuxer {
 public:
  explicit Remuxer(const OpenedFile& movie) : movie_(movie) {}

  Mp4Movie run() {
    open();
    Output output = outputWithStreams();
    checked(avformat_write_header(output.get(), nullptr));
    copyPackets(output.get());
    checked(av_write_trailer(output.get()));
    Mp4Movie mp4;
    mp4.bytes = std::move(memory_.bytes);
    return mp4;
  }

 private:
  void open() {
    input_.fd = movie_.fd;
    input_.size = static_cast<std::int64_t>(sizeOf(movie_));
    inputIo_ = ioContext(&input_, 0, readInput, nullptr, seekInput);
    AVFormatContext* context = avformat_alloc_context();
    if (context == nullptr) {
      throw std::bad_alloc();
    }
    context->pb = inputIo_.get();
    context->io_open = refuseOpening;
    // QuickTime's demuxer alone: a movie is never read as some other format that happens to
    // match its bytes. On failure the context is freed.
    int result = avformat_open_input(&context, nullptr, av_find_input_format("mov"), nullptr);
    if (result < 0) {
      std::array<char, 12> start{};
      std::optional<std::size_t> got = readAt(movie_.fd, start.data(), start.size(), 0);
      if (input_.error == 0 && !looksLikeMovie({start.data(), got.value_or(0)})) {
        throwConversionFailure(movie_, TargetFormat::mp4, kNotAMovie);
      }
      throwFailure();
    }
    inputContext_.reset(context);
    checked(avformat_find_stream_info(context, nullptr));
  }

  Output outputWithStreams() {
    AVFormatContext* context = nullptr;
    if (avformat_alloc_output_context2(&context, nullptr, "mp4", nullptr) < 0) {
      throw std::bad_alloc();
    }
    Output output(context);
    outputIo_ = ioContext(&memory_, 1, nullptr, writeOutput, seekOutput);
    output->pb = outputIo_.get();
    output->flags |= AVFMT_FLAG_CUSTOM_IO;
    checked(av_dict_copy(&output->metadata, inputContext_->metadata, 0));

    // A file with no track at all is no movie, as a HEIC photo, which shares the format's boxes.
    if (inputContext_->nb_streams == 0) {
      throwConversionFailure(movie_, TargetFormat::mp4, kNotAMovie);
    }
    bool picture = false;
    streamMap_.assign(inputContext_->nb_streams, -1);
    for (unsigned i = 0; i < inputContext_->nb_streams; ++i) {
      const AVStream* from = inputContext_->streams[i];
      const AVCodecParameters* parameters = from->codecpar;
      bool media = parameters->codec_type == AVMEDIA_TYPE_VIDEO ||
                   parameters->codec_type == AVMEDIA_TYPE_AUDIO;
      // Cover pictures and what the MP4 format cannot hold (timed metadata, timecodes, PCM
      // sound) are left out; the rest is copied as it is.
      if (!media || (from->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0 ||
          avformat_query_codec(output->oformat, parameters->codec_id, FF_COMPLIANCE_NORMAL) != 1) {
        continue;
      }
      AVStream* to = avformat_new_stream(output.get(), nullptr);
      if (to == nullptr) {
        throw std::bad_alloc();
      }
      checked(avcodec_parameters_copy(to->codecpar, parameters));
      // QuickTime's tags do not all hold in MP4: the muxer picks its own, except for HEVC, which
      // Apple's and Google's players take only as hvc1 (parameter sets in the sample description).
      to->codecpar->codec_tag =
          parameters->codec_id == AV_CODEC_ID_HEVC ? MKTAG('h', 'v', 'c', '1') : 0;
      to->time_base = from->time_base;
      to->disposition = from->disposition;
      checked(av_dict_copy(&to->metadata, from->metadata, 0));
      // The display matrix, which turns a movie filmed upright, among others.
      for (int side = 0; side < from->nb_side_data; ++side) {
        const AVPacketSideData& data = from->side_data[side];
        std::uint8_t* copy = av_stream_new_side_data(to, data.type, data.size);
        if (copy == nullptr) {
          throw std::bad_alloc();
        }
        std::memcpy(copy, data.data, data.size);
      }
      checkSamplesLieInTheFile(inputContext_->streams[i]);
      streamMap_[i] = to->index;
      picture = picture || parameters->codec_type == AVMEDIA_TYPE_VIDEO;
    }
    if (!picture) {
      throwConversionFailure(movie_, TargetFormat::mp4, kNoPicture);
    }
    return output;
  }

  // A movie cut short keeps the index of samples that are gone: it would come out shorter, its
  // last picture broken, were it not refused.
  void checkSamplesLieInTheFile(AVStream* stream) {
    int count = avformat_index_get_entries_count(stream);
    for (int i = 0; i < count; ++i) {
      const AVIndexEntry* sample = avformat_index_get_entry(stream, i);
      if (sample != nullptr && sample->pos + sample->size > input_.size) {
        throwConversionFailure(movie_, TargetFormat::mp4, kDamaged);
      }
    }
  }

  void copyPackets(AVFormatContext* output) {
    Packet packet(av_packet_alloc());
    if (!packet) {
      throw std::bad_alloc();
    }
    while (true) {
      int result = av_read_frame(inputContext_.get(), packet.get());
      if (result == AVERROR_EOF) {
        break;
      }
      checked(result);
      // Read only in part, as at the end of a file that ended early.
      if ((packet->flags & AV_PKT_FLAG_CORRUPT) != 0) {
        throwConversionFailure(movie_, TargetFormat::mp4, kDamaged);
      }
      int index = packet->stream_index;
      if (index < 0 || static_cast<std::size_t>(index) >= streamMap_.size() ||
          streamMap_[static_cast<std::size_t>(index)] < 0) {
        av_packet_unref(packet.get());
        continue;
      }
      const AVStream* from = inputContext_->streams[index];
      const AVStream* to = output->streams[streamMap_[static_cast<std::size_t>(index)]];
      av_packet_rescale_ts(packet.get(), from->time_base, to->time_base);
      packet->stream_index = to->index;
      packet->pos = -1;
      // Takes the packet's data, and leaves the packet empty for the next one.
      checked(av_interleaved_write_frame(output, packet.get()));
    }
    if (input_.error != 0) {
      throwFailure();
    }
  }

  void checked(int result) {
    if (result < 0) {
      throwFailure();
    }
  }

  // libavformat's failures, in our words: the system's reason when reading failed, no memory
  // when the MP4 could not grow, else the movie is damaged, also when libavformat ran out of
  // memory reading it: the sizes of a damaged movie ask for more than there is. libavformat's own
  // texts are English and are not shown.
  [[noreturn]] void throwFailure() {
    if (input_.error != 0) {
      throwSystemError(input_.error, "无法读取" + inQuotes(movie_.displayName));
    }
    if (memory_.outOfMemory) {
      throw std::bad_alloc();
    }
    throwConversionFailure(movie_, TargetFormat::mp4, kDamaged);
  }

  const OpenedFile& movie_;
  DescriptorInput input_;
  MemoryOutput memory_;
  // Declared after what they use, the contexts are closed before their buffers go.
  Io inputIo_;
  Io outputIo_;
  Input inputContext_;
  std::vector<int> streamMap_;
};

}  // namespace

Mp4Movie movieAsMp4(const OpenedFile& movie) {
  silenceLibav();
  return Remuxer(movie).run();
}

}  // namespace pairwell::exporting
