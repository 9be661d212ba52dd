/*
 * Formats what the commands print. Names are escaped so that each record stays on one line with
 * its fields intact. An error line is written in one piece, and a failed flush of output becomes
 * an error line and a false result, with the reason taken from errno.
 */
#include "entry/output_lines.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <iostream>

#include "base/error.h"

namespace pairwell {
namespace {

bool isControl(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

}  // namespace

std::string escapedField(std::string_view text) {
  // With no control byte the text comes back unchanged, with no per-byte work.
  if (std::none_of(text.begin(), text.end(), [](char c) { return isControl(c); })) {
    return std::string(text);
  }
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::string escaped;
  // The extra 8 bytes leave room for a few escapes before the string must grow.
  escaped.reserve(text.size() + 8);
  for (char c : text) {
    // Made unsigned so that bytes of 0x80 and above are not negative and are kept as they are.
    auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '\t':
        escaped += "\\t";
        break;
      case '\n':
        escaped += "\\n";
        break;
      case '\r':
        escaped += "\\r";
        break;
      default:
        if (isControl(byte)) {
          escaped += "\\x";
          // Byte 0x1B, for example, gives digits 1 and B, so the field holds "\x1B".
          escaped += kHexDigits[byte >> 4];
          escaped += kHexDigits[byte & 0x0F];
        } else {
          escaped += c;
        }
    }
  }
  return escaped;
}

std::string escapedLineBreaks(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    if (c == '\n') {
      escaped += "\\n";
    } else if (c == '\r') {
      escaped += "\\r";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

void writeErrorLine(std::ostream& err, std::string_view description) {
  std::string line = "ERROR\t" + escapedLineBreaks(description) + "\n";
  err.write(line.data(), static_cast<std::streamsize>(line.size()));
  err.flush();
}

bool flushOrReport(std::ostream& out, std::ostream& err) {
  out.flush();
  // Read straight after the flush, before anything else can overwrite errno.
  int writeError = errno;
  if (out) {
    return true;
  }
  writeErrorLine(err, "无法写入标准输出：" + systemReason(writeError));
  return false;
}

int printText(std::string_view text) {
  // With SIGPIPE ignored, a reader that went away makes the write fail and be reported instead of
  // ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  errno = 0;
  std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
  return flushOrReport(std::cout, std::cerr) ? 0 : 1;
}

}  // namespace pairwell
