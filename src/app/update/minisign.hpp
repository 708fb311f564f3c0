#pragma once

// Signatures in the minisign format: Ed25519 over the data itself ("Ed") or over its
// BLAKE2b-512 digest ("ED"), with a global signature over the trusted comment.

#include <optional>
#include <string>
#include <string_view>

namespace kestrafin::app {

struct MinisignPublicKey {
  std::string key_id;  // 8 bytes
  std::string key;     // 32 bytes
};

// The public key from the text of a .pub file (comment line optional) or its base64 line.
std::optional<MinisignPublicKey> parse_minisign_public_key(std::string_view text);

// True only when `signature_file` (the text of a .minisig file) is a valid signature of
// `data` by `key`, its trusted comment included.
bool verify_minisign(std::string_view data, std::string_view signature_file, const MinisignPublicKey& key);

}  // namespace kestrafin::app
