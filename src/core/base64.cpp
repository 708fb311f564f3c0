/*
 * Turns bytes into base64 text and back through OpenSSL's block functions, which work on groups of
 * three bytes and four characters. The encoders share one path, the URL-safe form being the
 * standard text rewritten. The decoders differ in whether they supply missing padding, and both
 * must shorten the output themselves, because the block decoder writes full groups whatever the
 * padding.
 */
#include "core/base64.hpp"

#include <openssl/evp.h>

#include <climits>
#include <stdexcept>

#include "core/text.hpp"

namespace kestrafin {
namespace {

const unsigned char* as_bytes(std::string_view data) { return reinterpret_cast<const unsigned char*>(data.data()); }
unsigned char* as_bytes(std::string& data) { return reinterpret_cast<unsigned char*>(data.data()); }

}  // namespace

std::string base64_encode(std::string_view bytes) {
  // Keeps both the input size and the text length within int, the type OpenSSL takes and returns.
  // Four bytes need 4 * 2 + 1 = 9 characters of room, and the resize then drops the NUL to leave
  // 8.
  if (bytes.size() > INT_MAX / 4 * 3 - 3) throw std::length_error("base64 input too large");
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');  // + the terminating NUL
  int length = EVP_EncodeBlock(as_bytes(text), as_bytes(bytes), static_cast<int>(bytes.size()));
  text.resize(static_cast<std::size_t>(length));
  return text;
}

std::string base64url_encode(std::string_view bytes) {
  std::string text = base64_encode(bytes);
  while (!text.empty() && text.back() == '=') text.pop_back();
  for (char& c : text) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return text;
}

std::optional<std::string> base64_decode(std::string_view text) {
  text = trim_ascii(text);
  std::string padded(text);
  while (padded.size() % 4) padded += '=';
  if (padded.empty()) return std::string();
  if (padded.size() > INT_MAX) return std::nullopt;
  std::string out(padded.size() / 4 * 3, '\0');
  // "TWE" arrives here as "TWE=" and decodes to 3 bytes; one padding character is counted, which
  // leaves the 2 bytes "Ma".
  int size = EVP_DecodeBlock(as_bytes(out), as_bytes(padded), static_cast<int>(padded.size()));
  if (size < 0) return std::nullopt;
  std::size_t padding = 0;
  for (auto it = padded.rbegin(); it != padded.rend() && *it == '=' && padding < 2; ++it) ++padding;
  out.resize(static_cast<std::size_t>(size) - padding);
  return out;
}

std::optional<std::string> decode_base64_block(std::string_view text) {
  std::string_view trimmed = trim_unicode(text);
  if (trimmed.empty()) return std::string();
  if (trimmed.size() > INT_MAX) return std::nullopt;
  std::string bytes(trimmed.size() / 4 * 3 + 3, '\0');
  // No padding is added here, so "TWE" is rejected although base64_decode accepts it.
  int length = EVP_DecodeBlock(as_bytes(bytes), as_bytes(trimmed), static_cast<int>(trimmed.size()));
  if (length < 0) return std::nullopt;
  std::size_t kept = static_cast<std::size_t>(length);
  // The block decoder counts padding as zero bytes; drop them as the padding says.
  if (trimmed.ends_with('=') && kept > 0) --kept;
  if (trimmed.ends_with("==") && kept > 0) --kept;
  bytes.resize(kept);
  return bytes;
}

}  // namespace kestrafin
