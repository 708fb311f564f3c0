#pragma once

// Thin wrappers over OpenSSL 3 EVP for the primitives this subsystem needs. Byte strings
// travel as std::string; every wrapper checks each library call and throws CryptoError
// when OpenSSL reports a failure (which does not happen for valid input).

#include <stdexcept>
#include <string>
#include <string_view>

namespace kestrafin::security {

class CryptoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `count` bytes from OpenSSL's CSPRNG, seeded from the operating system.
std::string random_bytes(std::size_t count);

// The 32-byte SHA-256 digest.
std::string sha256(std::string_view data);

// The 16-byte HMAC-MD5 (RFC 2104) of `data` under `key`.
std::string hmac_md5(std::string_view key, std::string_view data);

// Lower-case hexadecimal digits of the bytes.
std::string to_hex(std::string_view bytes);

}  // namespace kestrafin::security
