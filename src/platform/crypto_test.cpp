// Published test vectors (FIPS 180-2 for SHA-256, the published AES-256-GCM
// test cases 13-16) and an ECDSA P-256 table, checked against both backends.
#include "platform/crypto.h"

#include <gtest/gtest.h>

#include "base/strings.h"

namespace qorin::platform::crypto {
namespace {

// For constants in the tests only: value() is taken without checking, so the text must be valid
// hex.
std::string unhex(std::string_view h) { return decodeHex(h).value(); }
std::string hex(std::string_view s) {
  return hexLower(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// Hashes each input twice, once through the one-shot helper and once in pieces, and expects the
// same digest, so that state carried between update() calls is covered too.
TEST(SHA256, PublishedVectorsInOneAndManyPieces) {
  struct Case {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sha256Hex(c.input), c.digest);
    SHA256 h;  // streamed in uneven pieces, as a download arrives
    // The step is one more than 64 KiB, so later pieces start off the 64-byte block boundary of
    // SHA-256. The million-byte input takes 16 pieces, 15 full ones and a last one of 16945 bytes;
    // the empty input makes no update() call at all.
    for (size_t i = 0; i < c.input.size(); i += 65537)
      h.update(std::string_view(c.input).substr(i, 65537));
    EXPECT_EQ(h.finishHex(), c.digest);
  }
}

TEST(AESGCM, PublishedVectorsSealAndOpen) {
  const std::string k15 = "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308";
  const std::string p15 =
      "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6"
      "b525b16aedf5aa0de657b"
      "a637b391aafd255";
  const std::string c15 =
      "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b105682"
      "8838c5f61e6393ba7a0a"
      "bcc9f662898015ad";
  // All fields are hex, two characters to a byte. The last row cuts the plaintext to 120
  // characters, 60 bytes, so it ends in a partial 16-byte block and also carries additional data.
  struct Case {
    std::string key, nonce, plain, aad, cipher, tag;
  } cases[] = {
      {std::string(64, '0'), std::string(24, '0'), "", "", "", "530f8afbc74536b9a963b4f1c4cb738b"},
      {std::string(64, '0'), std::string(24, '0'), std::string(32, '0'), "",
       "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
      {k15, "cafebabefacedbaddecaf888", p15, "", c15, "b094dac5d93471bdec1a502270e3cc6c"},
      {k15, "cafebabefacedbaddecaf888", p15.substr(0, 120),
       "feedfacedeadbeeffeedfacedeadbeefabaddad2", c15.substr(0, 120),
       "76fc6ece0f4e1768cddf8853bb2d551b"},
  };
  for (const auto& c : cases) {
    auto sealed = gcmSeal(unhex(c.key), unhex(c.nonce), unhex(c.plain), unhex(c.aad));
    ASSERT_TRUE(sealed) << sealed.error().message();
    EXPECT_EQ(hex(*sealed), c.cipher + c.tag);
    auto opened = gcmOpen(unhex(c.key), unhex(c.nonce), *sealed, unhex(c.aad));
    ASSERT_TRUE(opened) << opened.error().message();
    EXPECT_EQ(hex(*opened), c.plain);
    // Any changed byte, in the ciphertext or the tag, fails authentication.
    for (size_t i = 0; i < sealed->size(); i += 7) {
      std::string bad = *sealed;
      bad[i] = static_cast<char>(bad[i] ^ 0x01);
      EXPECT_FALSE(gcmOpen(unhex(c.key), unhex(c.nonce), bad, unhex(c.aad)));
    }
  }
  // Here the key has the wrong length; in the next check key and nonce have the right sizes, but 8
  // bytes of input cannot even hold a tag.
  EXPECT_FALSE(gcmSeal("short", std::string(12, '\0'), "x"));
  EXPECT_FALSE(gcmOpen(std::string(32, '\0'), std::string(12, '\0'), "tooshort"));
}

// A throwaway key pair made with openssl for this test: the signatures are
// `openssl dgst -sha256 -sign` of kSignedText, turned from DER into r then s.
TEST(ECDSAP256, SignatureOverTheDigestOfAPackage) {
  const std::string kSignedText = "Quillmoor update package test bytes";
  const std::string key = unhex(
      "18546972627252f4d47ef1aeb46ad1b9201000a9b1e90115e8c1f2946c445b22"
      "040eb588bbc7c7239c3d72d8e3655fed2b2c7298c3633d9e1a1f99998eed3624");
  // Upper-case digits, unlike the key above, so decodeHex is used with both cases.
  const std::string sig = unhex(
      "76C7F704D9B62F5E944F6D21F275B6C24EBEFDB02ACCC1E797E1CC53B8428B92"
      "10627F3FB9D6E9A3994FE3412C63A99143D675A595FE1131A8F1C0EAB2CEF3D1");
  const std::string otherKeySig = unhex(
      "F010BD0966B949CA64B54E2EF5BAAB32BB3EF95A4FC0B15F246D72C25BEDF164"
      "9C38DA42D64D01C93B5D3099B45F1D9196D3FB335E20A0F2D7487EA8587E8FE9");
  // verifyP256 wants the 32 raw digest bytes, so this uses finish() rather than the hex helper.
  auto digestOf = [](std::string_view text) {
    SHA256 h;
    h.update(text);
    auto d = h.finish();
    return std::string(d.begin(), d.end());
  };
  // Takes its string by value, so the shared constants stay intact for the other rows. In a
  // signature, bytes 0 to 31 are r and 32 to 63 are s, which is why the rows below use 3 and 60.
  auto flipBit = [](std::string s, size_t byte) {
    s[byte] = static_cast<char>(s[byte] ^ 0x10);
    return s;
  };
  // Changes the lowest bit of Y and leaves X alone. One X has at most two matching Y values, Y and
  // the field prime minus Y, and the changed value is neither.
  std::string offCurve = key;
  offCurve.back() = static_cast<char>(offCurve.back() ^ 0x01);
  struct Case {
    const char* name;
    std::string key, package, signature;
    const char* error;  // empty: verifies; null: refused, in the backend's words
  } cases[] = {
      {"valid", key, kSignedText, sig, ""},
      {"bit changed in the package", key, flipBit(kSignedText, 20), sig, "签名与升级包不符"},
      {"bit changed in r", key, kSignedText, flipBit(sig, 3), "签名与升级包不符"},
      {"bit changed in s", key, kSignedText, flipBit(sig, 60), "签名与升级包不符"},
      {"signature of another key", key, kSignedText, otherKeySig, "签名与升级包不符"},
      {"63 bytes", key, kSignedText, sig.substr(0, 63), "签名长度应为 64 字节，实际为 63 字节"},
      {"65 bytes", key, kSignedText, sig + "\x01", "签名长度应为 64 字节，实际为 65 字节"},
      {"empty", key, kSignedText, "", "签名长度应为 64 字节，实际为 0 字节"},
      // OpenSSL refuses such a key; Wine's BCrypt imports it and then finds
      // the signature wrong.
      {"key that is no point of the curve", offCurve, kSignedText, sig, nullptr},
      {"key of 63 bytes", key.substr(1), kSignedText, sig, "公钥长度应为 64 字节，实际为 63 字节"},
  };
  for (const auto& c : cases) {
    auto st = verifyP256(c.key, digestOf(c.package), c.signature);
    // Null has to be tested first, because building a string_view from a null pointer is
    // undefined.
    if (!c.error) {
      EXPECT_FALSE(st) << c.name;
    } else if (std::string_view(c.error).empty()) {
      EXPECT_TRUE(st) << c.name << ": " << st.error().message();
    } else {
      ASSERT_FALSE(st) << c.name;
      EXPECT_EQ(st.error().message(), c.error) << c.name;
    }
  }
  // The digest itself, not the text, is what was signed.
  EXPECT_FALSE(verifyP256(key, kSignedText.substr(0, 32), sig));
  EXPECT_FALSE(verifyP256(key, digestOf(kSignedText).substr(1), sig));
}

// Two draws of 32 bytes match by chance about once in 2^256, so equal buffers mean the source is
// not delivering. The comparison with zeros catches a buffer left untouched.
TEST(Random, FillsWithFreshBytes) {
  uint8_t a[32] = {}, b[32] = {};
  ASSERT_TRUE(randomBytes(a, sizeof a));
  ASSERT_TRUE(randomBytes(b, sizeof b));
  EXPECT_NE(hexLower(a, sizeof a), hexLower(b, sizeof b));
  EXPECT_NE(hexLower(a, sizeof a), std::string(64, '0'));
}

}  // namespace
}  // namespace qorin::platform::crypto
