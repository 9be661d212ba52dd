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

}  // namespace pairwell
