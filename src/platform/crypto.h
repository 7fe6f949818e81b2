// SHA-256, AES-256-GCM, ECDSA P-256 verification and a cryptographic random
// source.
// Windows: BCrypt. Linux: OpenSSL libcrypto.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace qorin::platform::crypto {

inline constexpr size_t kSHA256Size = 32;
inline constexpr size_t kGCMNonceSize = 12;
inline constexpr size_t kGCMTagSize = 16;
inline constexpr size_t kAES256KeySize = 32;

// Streaming SHA-256: update() any number of times, then finish() once.
class SHA256 {
 public:
  SHA256();
  ~SHA256();
  SHA256(const SHA256&) = delete;
  SHA256& operator=(const SHA256&) = delete;
  void update(std::string_view data);
  std::array<uint8_t, kSHA256Size> finish();
  // Lower-case hexadecimal digest, 64 characters.
  std::string finishHex();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

std::string sha256Hex(std::string_view data);

// Fills `out` with bytes from the system's cryptographic random source.
Status randomBytes(uint8_t* out, size_t n);

// AES-256-GCM with a 12-byte nonce and a 16-byte tag. seal returns the
// ciphertext followed by the tag; open takes that form and fails when the
// tag does not authenticate the data.
Result<std::string> gcmSeal(std::string_view key, std::string_view nonce, std::string_view plain,
                            std::string_view aad = {});
Result<std::string> gcmOpen(std::string_view key, std::string_view nonce, std::string_view sealed,
                            std::string_view aad = {});

inline constexpr size_t kP256PublicKeySize = 64;  // X then Y, 32 bytes each, big-endian
inline constexpr size_t kP256SignatureSize = 64;  // r then s, 32 bytes each, big-endian

// Checks an ECDSA P-256 signature over a SHA-256 digest. The error says why:
// a key, digest or signature of the wrong size, a key that is no point of
// the curve, or a signature that does not match.
Status verifyP256(std::string_view publicKey, std::string_view digest, std::string_view signature);

namespace detail {
// The backend's part of verifyP256, called with the sizes already checked.
Status verifyP256Sized(std::string_view publicKey, std::string_view digest,
                       std::string_view signature);
}  // namespace detail

// "0a1b..." to bytes; an error for odd length or a non-hex character.
Result<std::string> decodeHex(std::string_view hex);

}  // namespace qorin::platform::crypto
