#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrafin {

// How far bytes are well-formed UTF-8: `complete` bytes are whole sequences; after them
// either an ill-formed sequence (`invalid`) or a valid start cut off by the end (so a
// stream can carry it over to its next chunk). Scans ASCII sixteen bytes at a time.
struct Utf8Scan {
  std::size_t complete = 0;
  bool invalid = false;
};
Utf8Scan scan_utf8(std::string_view bytes);

// Whether the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// Decodes UTF-8, putting one U+FFFD in place of each maximal invalid subsequence.
std::string utf8_lossy(std::string_view bytes);

// Whether the code point has the Unicode White_Space property.
bool is_unicode_white_space(char32_t code_point);

// Removes Unicode White_Space at both ends (or one end) of a UTF-8 text.
std::string_view trim_unicode(std::string_view text);
std::string_view trim_unicode_start(std::string_view text);
std::string_view trim_unicode_end(std::string_view text);

// Removes ASCII white space (space, \t, \n, \v, \f, \r) at both ends.
std::string_view trim_ascii(std::string_view text);

}  // namespace kestrafin
