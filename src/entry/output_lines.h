#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace pairwell {

// A field of a tab-separated output line that no name can forge: the control characters U+0000 to
// U+001F and U+007F become "\t", "\n", "\r" or "\xHH" (two upper-case hexadecimal digits); every
// other byte, valid UTF-8 or not, is kept as it is, so ordinary names keep their exact bytes.
std::string escapedField(std::string_view text);

// `text` as one line: only line feeds and carriage returns become "\n" and "\r".
std::string escapedLineBreaks(std::string_view text);

// Writes "ERROR", a tab, `description` as one line and a line feed to `err`, in one write so the
// line reaches the stream in one piece.
void writeErrorLine(std::ostream& err, std::string_view description);

// Flushes what was written to `out`. When that could not be written (a full disk, a reader that
// went away), writes the error line saying why to `err` and returns false: output that did not
// arrive is no success. The reason is taken from errno, which the caller clears before it starts
// writing to `out`.
bool flushOrReport(std::ostream& out, std::ostream& err);

// Writes `text` to standard output; returns the exit status: 0, or 1 with the error line on
// standard error when it could not be written.
int printText(std::string_view text);

}  // namespace pairwell
