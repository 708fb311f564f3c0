#pragma once

// Secrets at rest. A sealed value (a "cipher blob") is a 12-byte nonce, the
// ChaCha20-Poly1305 ciphertext (as long as the plaintext) and the 16-byte tag, with no
// associated data. Byte strings travel as std::string.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/base64.hpp"
#include "core/config.hpp"

namespace kestrafin::security {

inline constexpr std::size_t nonce_size = 12;
inline constexpr std::size_t tag_size = 16;
inline constexpr std::size_t key_size = 32;
inline constexpr std::size_t smallest_blob_size = nonce_size + tag_size;

// Seals `plaintext` under a 32-byte key with a fresh random nonce. Never fails for a
// 32-byte key (another size is a programming error: std::invalid_argument).
std::string encrypt_bytes(std::string_view plaintext, std::string_view key);

// The same with a given 12-byte nonce: for known-answer tests only, never for real data.
std::string encrypt_bytes_with_nonce(std::string_view plaintext, std::string_view key, std::string_view nonce);

// Opens a blob. Never fails; the cases, in order:
//  - fewer than 12 bytes: the bytes themselves as text (invalid UTF-8 replaced by U+FFFD);
//  - 12 to 27 bytes: the empty text;
//  - a tag that does not verify, or a plaintext that is not UTF-8: the empty text;
//  - otherwise the plaintext.
// An empty result stands both for an empty secret and for every failure.
std::string decrypt_bytes(std::string_view blob, std::string_view key);

// The secret-encryption key: SHA-256 of the configuration value `secret_passphrase`
// with white space at both ends removed. Derived afresh on every call.
std::string passphrase_key(const Config& config);

// The base64 text (standard alphabet, padded, one line) of `secret` sealed under
// passphrase_key. Sealing the same text twice gives two different texts.
std::string encrypt_secret(const Config& config, std::string_view secret);

// Opens a text made by encrypt_secret. Text that is not base64 comes back unchanged, so a
// value kept in plain text is used as it stands; base64 that does not open gives the
// empty text; base64 of fewer than 12 bytes gives those bytes as text.
std::string decrypt_secret(const Config& config, std::string_view text);

}  // namespace kestrafin::security
