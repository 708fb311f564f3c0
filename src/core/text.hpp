#pragma once

#include <string>
#include <string_view>

namespace kestrafin {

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
