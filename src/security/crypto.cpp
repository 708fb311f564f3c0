/*
 * Wraps OpenSSL's random, digest and MAC calls so that callers handle plain byte strings. Each
 * result goes through require, which turns a failed call or an unexpected output length into a
 * CryptoError, so no partly filled buffer is returned.
 */
#include "security/crypto.hpp"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>

namespace kestrafin::security {
namespace {

struct MacDeleter {
  void operator()(EVP_MAC* mac) const { EVP_MAC_free(mac); }
};
struct MacContextDeleter {
  void operator()(EVP_MAC_CTX* context) const { EVP_MAC_CTX_free(context); }
};

void require(bool ok, const char* what) {
  if (!ok) throw CryptoError(std::string("OpenSSL failure: ") + what);
}

const unsigned char* as_bytes(std::string_view data) { return reinterpret_cast<const unsigned char*>(data.data()); }

}  // namespace

std::string random_bytes(std::size_t count) {
  std::string bytes(count, '\0');
  if (count == 0) return bytes;
  // RAND_bytes takes an int, so this check has to come before the cast below, which could
  // otherwise turn a large count into a wrong or negative one.
  require(count <= INT_MAX, "random byte count too large");
  require(RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) == 1, "RAND_bytes");
  return bytes;
}

std::string sha256(std::string_view data) {
  std::string digest(32, '\0');
  unsigned int length = 0;
  require(EVP_Digest(data.data(), data.size(), reinterpret_cast<unsigned char*>(digest.data()), &length, EVP_sha256(),
                     nullptr) == 1 &&
              length == digest.size(),
          "SHA-256");
  return digest;
}

std::string hmac_md5(std::string_view key, std::string_view data) {
  std::unique_ptr<EVP_MAC, MacDeleter> mac(EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr));
  require(mac != nullptr, "HMAC fetch");
  std::unique_ptr<EVP_MAC_CTX, MacContextDeleter> context(EVP_MAC_CTX_new(mac.get()));
  require(context != nullptr, "HMAC context");
  // A writable array because the parameter constructor takes a non-const char pointer. The size 0
  // passed with it makes OpenSSL measure the string itself, and the array must outlive the init
  // call that reads it.
  char digest_name[] = "MD5";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest_name, 0),
                         OSSL_PARAM_construct_end()};
  require(EVP_MAC_init(context.get(), as_bytes(key), key.size(), params) == 1, "HMAC-MD5 init");
  require(EVP_MAC_update(context.get(), as_bytes(data), data.size()) == 1, "HMAC-MD5 update");
  std::string out(16, '\0');
  std::size_t length = 0;
  require(EVP_MAC_final(context.get(), reinterpret_cast<unsigned char*>(out.data()), &length, out.size()) == 1 &&
              length == out.size(),
          "HMAC-MD5 final");
  return out;
}

std::string to_hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  // The unsigned type matters: as a signed char, a byte from 0x80 up would be negative and its
  // shift would index before the table. For 0xa7 the high half is 10, giving "a", and the low half
  // 7, giving "7".
  for (unsigned char byte : bytes) {
    text.push_back(digits[byte >> 4]);
    text.push_back(digits[byte & 0x0f]);
  }
  return text;
}
}  // namespace kestrafin::security
