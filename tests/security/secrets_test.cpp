/*
 * Checks secret encryption from whole texts down to bytes. Sealing hashes the configured
 * passphrase into a key, encrypts, and encodes nonce, ciphertext and tag as base64; opening goes
 * the other way. Much of the code pins down how opening answers without an error: input that
 * cannot be a sealed value comes back as text, while input long enough to be one that fails to
 * open gives empty text. The byte functions and digests are also compared with known answers.
 */
#include "security/secrets.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config.hpp"
#include "security/crypto.hpp"

namespace kestrafin::security {
namespace {

Config test_config(const std::string& passphrase = "Lq3Vx9Rb7Tn2Wm5Kd8Hf4Jc6Pz1Ys0Ga") {
  return Config::built_in().with(Json{{"secret_passphrase", passphrase}});
}

std::string from_hex(std::string_view hex) {
  std::string bytes;
  // Takes two digits at a time. Comparing i + 1 with the size handles empty input and leaves out
  // an odd last digit.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return bytes;
}

TEST(SecretEncryption, RoundTripsAnyTextWithTheDocumentedLength) {
  Config config = test_config();
  std::string kilobyte(1024, 'k');
  // Varying letters replace the uniform filling, so a block that is lost or out of place would
  // change the text.
  for (std::size_t i = 0; i < kilobyte.size(); ++i) kilobyte[i] = static_cast<char>('a' + i % 26);
  // The last secret is built with its length, 25, because its NUL would otherwise end the text
  // after three bytes.
  const std::vector<std::string> secrets = {"", "x", kilobyte, "pässwörd \xe2\x9c\x93 \xf0\x9f\x94\x91 秘密",
                                            std::string("nul\0inside\nand\r\nnewlines\n", 25)};
  for (const auto& secret : secrets) {
    std::string sealed = encrypt_secret(config, secret);
    // The 28 are the 12-byte nonce and the 16-byte tag, and base64 turns each started group of
    // three bytes into four characters. For "x" that is 29 bytes, ten groups and 40 characters;
    // the 1024-byte secret gives 1404.
    EXPECT_EQ(sealed.size(), 4 * ((secret.size() + 28 + 2) / 3)) << secret.size();
    EXPECT_EQ(sealed.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    EXPECT_EQ(decrypt_secret(config, sealed), secret) << secret.size();
    EXPECT_NE(encrypt_secret(config, secret), sealed) << "a fresh nonce for every sealing";
  }
  EXPECT_EQ(encrypt_secret(config, "").size(), 40u);
}

TEST(SecretEncryption, DecryptGivesUnchangedTextOrEmptyTextAsDocumented) {
  Config config = test_config();
  std::string sealed_blob = *decode_base64_block(encrypt_secret(config, "hunter2"));
  std::string damaged = sealed_blob;
  // Byte 15 lies behind the 12-byte nonce, in the seven bytes of ciphertext. Flipping a single bit
  // there must be enough for the tag to reject the whole blob.
  damaged[15] = static_cast<char>(damaged[15] ^ 0x01);
  struct Case {
    std::string input;
    std::string expected;
    const char* why;
  };
  // The cases follow the order of decisions: text that is not base64 is returned as it is, fewer
  // than 12 decoded bytes are read as text, and longer input has to open or gives empty text.
  // "abcd" shows the price for plain values: it decodes to 69 B7 1D, and the middle byte, which is
  // not valid UTF-8, becomes the replacement character.
  const std::vector<Case> cases = {
      {"not base64", "not base64", "a blank inside is not base64"},
      {"  not base64 \n", "  not base64 \n", "unchanged means untrimmed"},
      {"secret!", "secret!", "a character outside the alphabet"},
      {"abc", "abc", "a length that is not a multiple of four"},
      {"", "", "empty"},
      {" \t\n ", "", "white space only"},
      {"YWJj", "abc", "base64 of fewer than 12 bytes is read as text"},
      {"  YWJj\n", "abc", "surrounding white space is ignored when decoding"},
      {"YQ==", "a", "both padding characters drop a byte"},
      {"YWI=", "ab", "one padding character drops a byte"},
      {"abcd", "i\xef\xbf\xbd\x1d", "a plain value that happens to be base64 is altered"},
      {"YW=j", "a`#", "the block decoder reads an inner = as zero"},
      {base64_encode(std::string(20, 'z')), "", "12 to 27 bytes"},
      {encrypt_secret(test_config("AnotherPassphrase0123456789abcdef"), "hunter2"), "", "another passphrase"},
      {base64_encode(damaged), "", "one byte changed"},
  };
  for (const auto& c : cases) EXPECT_EQ(decrypt_secret(config, c.input), c.expected) << c.why;
}

TEST(SecretEncryption, PassphraseIsTrimmedBeforeHashing) {
  std::string sealed = encrypt_secret(test_config(" \tPassphraseWithBlanks42\n"), "value");
  EXPECT_EQ(decrypt_secret(test_config("PassphraseWithBlanks42"), sealed), "value");
  // The expected bytes are the SHA-256 digest of "abc", so the key is the digest itself, 32 bytes
  // long.
  EXPECT_EQ(passphrase_key(test_config("abc")),
            from_hex("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

TEST(CipherBlob, KnownAnswerWithInjectedNonce) {
  // RFC 8439 section 2.8.2 key, nonce and plaintext, without associated data: the
  // ciphertext is the RFC's; the tag was computed by an independent implementation.
  std::string key;
  // Fills the key with the bytes 0x80 to 0x9f, which makes the required 32.
  for (int i = 0x80; i < 0xa0; ++i) key.push_back(static_cast<char>(i));
  std::string nonce = from_hex("070000004041424344454647");
  std::string plaintext =
      "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen would be "
      "it.";
  // The nonce is passed in because a freshly drawn one would make the blob different on each run
  // and leave nothing fixed to compare with.
  std::string blob = encrypt_bytes_with_nonce(plaintext, key, nonce);
  EXPECT_EQ(to_hex(blob),
            "070000004041424344454647"
            "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69da92728b1a71de0a"
            "9e060b2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b4831d7bc3ff4def08e4b7a9de"
            "576d26586cec64b6116"
            "6a23a4681fd59456aea1d29f82477216");
  EXPECT_EQ(decrypt_bytes(blob, key), plaintext);
}

TEST(CipherBlob, DecryptBytesCasesByLength) {
  std::string key(32, 'k');
  // The lengths mark the borders. Below 12 bytes the input is taken as text, with invalid bytes
  // replaced; from 12 to 27 it is too short for nonce and tag; at 28 it could be a sealed empty
  // text, but the tag does not match.
  EXPECT_EQ(decrypt_bytes("", key), "");
  EXPECT_EQ(decrypt_bytes("eleven byte", key), "eleven byte");
  EXPECT_EQ(decrypt_bytes("ab\xff", key), "ab\xef\xbf\xbd");
  EXPECT_EQ(decrypt_bytes(std::string(12, 'x'), key), "");
  EXPECT_EQ(decrypt_bytes(std::string(27, 'x'), key), "");
  EXPECT_EQ(decrypt_bytes(std::string(28, 'x'), key), "");
  // A sealed empty text opens to the same result that a failure gives, so a caller cannot tell the
  // two apart from the return value.
  EXPECT_EQ(decrypt_bytes(encrypt_bytes("", key), key), "");
  EXPECT_EQ(encrypt_bytes("", key).size(), 28u);
  EXPECT_EQ(decrypt_bytes(encrypt_bytes("\xff\xfe not UTF-8", key), key), "") << "a plaintext that is not UTF-8";
  EXPECT_EQ(decrypt_bytes(encrypt_bytes("ok", key), std::string(32, 'K')), "") << "another key";
  EXPECT_THROW(encrypt_bytes("x", "short key"), std::invalid_argument);
}

TEST(Digests, HmacMd5MatchesRfc2202) {
  EXPECT_EQ(to_hex(hmac_md5(std::string(16, '\x0b'), "Hi There")), "9294727a3638bb1c13f48ef8158bfc9d");
  EXPECT_EQ(to_hex(hmac_md5("Jefe", "what do ya want for nothing?")), "750c783e6ab0b503eaa86e310a5db738");
  // This key of 80 bytes exceeds MD5's block of 64, so it takes the path where HMAC hashes the key
  // first; the two shorter keys above do not.
  EXPECT_EQ(to_hex(hmac_md5(std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First")),
            "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd");
}

}  // namespace
}  // namespace kestrafin::security
