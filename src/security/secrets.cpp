/*
 * Seals and opens byte strings with ChaCha20-Poly1305 through OpenSSL, and wraps the result in
 * base64 for secrets kept as configuration text. encrypt_secret and decrypt_secret derive their
 * key from the passphrase and hand over to encrypt_bytes and decrypt_bytes, which also serve
 * callers that bring their own key. Both directions follow the order OpenSSL needs: init, update,
 * final, with the tag read after the final step when sealing and set before it when opening.
 */
#include "security/secrets.hpp"

#include <openssl/evp.h>

#include <climits>
#include <memory>
#include <stdexcept>

#include "core/text.hpp"
#include "security/crypto.hpp"

namespace kestrafin::security {
namespace {

// Frees the context on every way out, including when require throws halfway through.
struct CipherContextDeleter {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

void require(bool ok, const char* what) {
  if (!ok) throw CryptoError(std::string("OpenSSL failure: ") + what);
}

unsigned char* as_bytes(std::string& data) { return reinterpret_cast<unsigned char*>(data.data()); }
const unsigned char* as_bytes(std::string_view data) { return reinterpret_cast<const unsigned char*>(data.data()); }

// OpenSSL receives the key as a bare pointer and reads 32 bytes from it, so the size has to be
// checked before init. The 32 hexadecimal digits of the machine identifier fit as they are.
void check_key(std::string_view key) {
  if (key.size() != key_size) throw std::invalid_argument("a sealing key must be 32 bytes");
}

CipherContext new_context() {
  CipherContext context(EVP_CIPHER_CTX_new());
  require(context != nullptr, "cipher context");
  return context;
}

// Runs the cipher over `input` in chunks that fit its int-sized lengths.
void cipher_update(EVP_CIPHER_CTX* context, std::string_view input, unsigned char* output) {
  // 2^30 fits in an int, which is how OpenSSL takes lengths. An input of 2.5 GiB goes through as
  // 1, 1 and 0.5 GiB; an empty one makes no call.
  constexpr std::size_t chunk = 1 << 30;
  for (std::size_t offset = 0; offset < input.size(); offset += chunk) {
    std::size_t length = std::min(chunk, input.size() - offset);
    int written = 0;
    // A stream cipher writes as many bytes as it reads, which is why the input offset also serves
    // as the output offset.
    require(EVP_CipherUpdate(context, output + offset, &written, as_bytes(input.substr(offset, length)),
                             static_cast<int>(length)) == 1 &&
                static_cast<std::size_t>(written) == length,
            "ChaCha20-Poly1305 update");
  }
}

}  // namespace

std::string encrypt_bytes(std::string_view plaintext, std::string_view key) {
  return encrypt_bytes_with_nonce(plaintext, key, random_bytes(nonce_size));
}

std::string encrypt_bytes_with_nonce(std::string_view plaintext, std::string_view key, std::string_view nonce) {
  check_key(key);
  if (nonce.size() != nonce_size) throw std::invalid_argument("a nonce must be 12 bytes");
  // A 5-byte plaintext gives 33 bytes: the nonce at 0, the ciphertext at 12 and the tag at 17.
  std::string blob(nonce_size + plaintext.size() + tag_size, '\0');
  blob.replace(0, nonce_size, nonce);
  unsigned char* out = as_bytes(blob);

  CipherContext context = new_context();
  require(EVP_EncryptInit_ex2(context.get(), EVP_chacha20_poly1305(), as_bytes(key), as_bytes(nonce), nullptr) == 1,
          "ChaCha20-Poly1305 init");
  cipher_update(context.get(), plaintext, out + nonce_size);
  int final_length = 0;
  // No bytes are left to write here, but the call completes the tag, so it must come before the
  // tag is read.
  require(
      EVP_EncryptFinal_ex(context.get(), out + nonce_size + plaintext.size(), &final_length) == 1 && final_length == 0,
      "ChaCha20-Poly1305 final");
  require(EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_GET_TAG, tag_size, out + nonce_size + plaintext.size()) == 1,
          "ChaCha20-Poly1305 tag");
  return blob;
}

std::string decrypt_bytes(std::string_view blob, std::string_view key) {
  check_key(key);
  if (blob.size() < nonce_size) return utf8_lossy(blob);
  if (blob.size() < smallest_blob_size) return {};

  std::string_view nonce = blob.substr(0, nonce_size);
  // The size check above keeps this subtraction from wrapping below zero. A blob of exactly 28
  // bytes has an empty ciphertext.
  std::string_view ciphertext = blob.substr(nonce_size, blob.size() - smallest_blob_size);
  // A copy, because the control call takes a pointer to writable data.
  std::string tag(blob.substr(blob.size() - tag_size));
  std::string plaintext(ciphertext.size(), '\0');

  CipherContext context = new_context();
  require(EVP_DecryptInit_ex2(context.get(), EVP_chacha20_poly1305(), as_bytes(key), as_bytes(nonce), nullptr) == 1,
          "ChaCha20-Poly1305 init");
  // The bytes written here are unverified until the final step succeeds, so nothing of them may be
  // returned earlier.
  cipher_update(context.get(), ciphertext, as_bytes(plaintext));
  require(EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_SET_TAG, tag_size, tag.data()) == 1,
          "ChaCha20-Poly1305 tag");
  int final_length = 0;
  // A failing final step is the tag check refusing the blob: wrong key or damage.
  if (EVP_DecryptFinal_ex(context.get(), as_bytes(plaintext) + plaintext.size(), &final_length) != 1) return {};
  if (!is_valid_utf8(plaintext)) return {};
  return plaintext;
}

std::string passphrase_key(const Config& config) {
  std::string passphrase = config.text("secret_passphrase");
  // Trimming makes " abc\n" and "abc" give the same key.
  return sha256(trim_unicode(passphrase));
}

std::string encrypt_secret(const Config& config, std::string_view secret) {
  return base64_encode(encrypt_bytes(secret, passphrase_key(config)));
}

std::string decrypt_secret(const Config& config, std::string_view text) {
  std::optional<std::string> bytes = decode_base64_block(text);
  // Not base64, so the value counts as plain text and no key is derived.
  if (!bytes) return std::string(text);
  return decrypt_bytes(*bytes, passphrase_key(config));
}

}  // namespace kestrafin::security
