/*
 * Checks a minisign signature over a block of data against one Ed25519 public key. Key text and
 * signature file are split into lines and base64-decoded into fixed layouts. OpenSSL then verifies
 * two signatures: one over the data or its BLAKE2b-512 digest, and one over that signature plus
 * the trusted comment. Both must hold.
 */
#include "app/update/minisign.hpp"

#include <openssl/evp.h>

#include <memory>
#include <vector>

#include "core/base64.hpp"
#include "core/text.hpp"

namespace kestrafin::app {
namespace {

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool ed25519_verify(std::string_view public_key, std::string_view message, std::string_view signature) {
  if (public_key.size() != 32 || signature.size() != 64) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(public_key.data()),
                                  public_key.size()),
      EVP_PKEY_free);
  if (!key) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // The digest argument stays null because Ed25519 does its own hashing and OpenSSL accepts no
  // separate digest for it.
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

std::optional<std::string> blake2b_512(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &size, EVP_blake2b512(), nullptr) != 1) return std::nullopt;
  return std::string(reinterpret_cast<char*>(digest), size);
}

}  // namespace

std::optional<MinisignPublicKey> parse_minisign_public_key(std::string_view text) {
  auto lines = lines_of(trim_ascii(text));
  if (lines.empty()) return std::nullopt;
  // Only the last line is decoded, so the key may come with or without a comment line above it.
  // Its 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key.
  auto bytes = base64_decode(lines.back());
  if (!bytes || bytes->size() != 42 || bytes->substr(0, 2) != "Ed") return std::nullopt;
  return MinisignPublicKey{bytes->substr(2, 8), bytes->substr(10, 32)};
}

bool verify_minisign(std::string_view data, std::string_view signature_file, const MinisignPublicKey& key) {
  auto lines = lines_of(trim_ascii(signature_file));
  if (lines.size() < 4 || lines[0].rfind("untrusted comment:", 0) != 0) return false;
  constexpr std::string_view trusted_prefix = "trusted comment: ";
  if (lines[2].rfind(trusted_prefix, 0) != 0) return false;
  auto signature = base64_decode(lines[1]);
  auto global_signature = base64_decode(lines[3]);
  // The first blob is 2 + 8 + 64 = 74 bytes: algorithm, key id, signature. Checking sizes here
  // lets the substr calls below find full fields.
  if (!signature || signature->size() != 74 || !global_signature || global_signature->size() != 64) return false;

  std::string algorithm = signature->substr(0, 2);
  std::string key_id = signature->substr(2, 8);
  std::string raw_signature = signature->substr(10, 64);
  if (key_id != key.key_id) return false;

  std::optional<std::string> message;
  // ED means the digest was signed, Ed the data itself; any other tag leaves message empty and
  // fails below.
  if (algorithm == "ED") {
    message = blake2b_512(data);
  } else if (algorithm == "Ed") {
    message = std::string(data);
  }
  if (!message || !ed25519_verify(key.key, *message, raw_signature)) return false;

  std::string trusted_comment(lines[2].substr(trusted_prefix.size()));
  // The signed bytes are the 64 raw signature bytes followed by the comment without its prefix.
  // This ties the two together, so a comment taken from another signature fails.
  return ed25519_verify(key.key, raw_signature + trusted_comment, *global_signature);
}

}  // namespace kestrafin::app
