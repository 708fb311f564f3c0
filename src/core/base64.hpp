#pragma once

// Base64 (RFC 4648) on OpenSSL's block coder, for every part of the program.

#include <optional>
#include <string>
#include <string_view>

namespace kestrafin {

// Standard alphabet, padded, one line.
std::string base64_encode(std::string_view bytes);

// URL-safe alphabet without padding (section 5).
std::string base64url_encode(std::string_view bytes);

// Standard alphabet, padding optional, ASCII white space around it ignored; nullopt when
// malformed.
std::optional<std::string> base64_decode(std::string_view text);

// The bytes of a base64 text as OpenSSL's block decoder reads it (Unicode white space at
// both ends removed first, EVP_DecodeBlock, one byte dropped for a final "=" and one more
// for "=="), or nullopt when the decoder rejects the text. Stored secrets were written to
// be read this way.
std::optional<std::string> decode_base64_block(std::string_view text);

}  // namespace kestrafin
