/*
 * Checks, repairs and trims UTF-8 text without ever reading past the view. One decoder,
 * `sequence_length`, judges each sequence and reports either its length or how many bytes to skip;
 * scanning, lossy conversion and Unicode trimming are built on it. The result is at least one byte
 * either way, so loops that step by it make progress. Scanning jumps over ASCII runs first and
 * decodes only from a non-ASCII byte. The trimmers return views into the caller's text, which must
 * outlive them.
 */
#include "core/text.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstdint>
#include <cstring>

namespace kestrafin {
namespace {

// Length of the well-formed UTF-8 sequence starting at `i`, or the length of its maximal
// invalid prefix as a negative number (at least 1 byte), per Unicode's "maximal subpart".
int sequence_length(std::string_view s, std::size_t i, char32_t* code_point) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char lead = byte(i);
  if (lead < 0x80) {
    *code_point = lead;
    return 1;
  }
  int needed = 0;
  // Only the second byte has narrower limits, set by some leads: E0 and F0 raise the low one to
  // refuse overlong forms, ED lowers the high one to refuse surrogates, and F4 stops at U+10FFFF.
  // C0, C1 and F5 upwards can start no valid sequence.
  unsigned char low = 0x80, high = 0xBF;
  char32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return -1;
  }
  for (int k = 1; k <= needed; ++k) {
    if (i + k >= s.size()) return -k;
    unsigned char next = byte(i + k);
    unsigned char lo = (k == 1) ? low : 0x80;
    unsigned char hi = (k == 1) ? high : 0xBF;
    // The k bytes before this one form the invalid prefix. E2 82 41 fails at k = 2 and gives -2,
    // so 41 is read afresh as a letter.
    if (next < lo || next > hi) return -k;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    value = (value << 6) | (next & 0x3F);
  }
  *code_point = value;
  return needed + 1;
}

// The offset of the first byte at or after `i` that is not ASCII, looking at sixteen bytes
// at a time; `size` when there is none.
std::size_t skip_ascii(const unsigned char* p, std::size_t i, std::size_t size) {
#if defined(__SSE2__)
  for (; i + 16 <= size; i += 16) {
    const int mask = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
    // Bit k of the mask is the top bit of byte k, so the count of trailing zeros is the offset of
    // the first non-ASCII byte.
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#else
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    const std::uint64_t high = word & 0x8080808080808080ULL;
    // In little-endian order byte k has its top bit at 8k + 7, so a lowest set bit of 23 gives
    // byte 2.
    if (high != 0) return i + static_cast<std::size_t>(__builtin_ctzll(high) / 8);
  }
#endif
  while (i < size && p[i] < 0x80) ++i;
  return i;
}

char32_t decode_at(std::string_view s, std::size_t i, int* length) {
  char32_t cp = 0;
  int n = sequence_length(s, i, &cp);
  *length = n > 0 ? n : -n;
  return n > 0 ? cp : 0xFFFD;
}

}  // namespace

Utf8Scan scan_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  std::size_t i = 0;
  while ((i = skip_ascii(p, i, size)) < size) {
    char32_t cp = 0;
    const int n = sequence_length(bytes, i, &cp);
    if (n < 0) {
      // A valid lead whose sequence the end cuts off is a start, not an error.
      const bool cut_off = p[i] >= 0xC2 && p[i] <= 0xF4 && i + static_cast<std::size_t>(-n) == size;
      // For 61 E2 82 the prefix reaches the end (1 + 2 = 3), giving {1, false}; for 61 E2 41 it
      // stops short (1 + 1 = 2), giving {1, true}.
      return {i, !cut_off};
    }
    i += static_cast<std::size_t>(n);
  }
  return {size, false};
}

bool is_valid_utf8(std::string_view bytes) {
  auto scan = scan_utf8(bytes);
  // A cut-off tail is not flagged invalid, so the count must be compared as well.
  return !scan.invalid && scan.complete == bytes.size();
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t cp = 0;
    int n = sequence_length(bytes, i, &cp);
    if (n > 0) {
      out.append(bytes.substr(i, static_cast<std::size_t>(n)));
      i += static_cast<std::size_t>(n);
    } else {
      // One bad byte can become three, so the result may outgrow the reserved size.
      out.append("\xEF\xBF\xBD");
      i += static_cast<std::size_t>(-n);
    }
  }
  return out;
}

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_unicode_start(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    int length = 0;
    char32_t cp = decode_at(text, i, &length);
    if (cp == 0xFFFD || !is_unicode_white_space(cp)) break;
    i += static_cast<std::size_t>(length);
  }
  return text.substr(i);
}

std::string_view trim_unicode_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    // Step back to the start of the last code point.
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    int length = 0;
    char32_t cp = decode_at(text, start, &length);
    // The decoded sequence must end exactly at `end`; with 20 80 the step back lands on the space,
    // whose length 1 misses the stray 80, so nothing is trimmed.
    if (start + static_cast<std::size_t>(length) != end || !is_unicode_white_space(cp)) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim_unicode(std::string_view text) { return trim_unicode_end(trim_unicode_start(text)); }

std::string_view trim_ascii(std::string_view text) {
  const char* blanks = " \t\n\v\f\r";
  auto start = text.find_first_not_of(blanks);
  if (start == std::string_view::npos) return {};
  auto end = text.find_last_not_of(blanks);
  return text.substr(start, end - start + 1);
}

}  // namespace kestrafin
