/*
 * Holds the parts of the crypto interface that need no system library: hex conversion around the
 * digest, and the size checks that run before a backend verifies a signature.
 */
#include <fmt/format.h>

#include "base/strings.h"
#include "platform/crypto.h"

namespace qorin::platform::crypto {

std::string SHA256::finishHex() {
  auto d = finish();
  return hexLower(d.data(), d.size());
}

std::string sha256Hex(std::string_view data) {
  SHA256 h;
  h.update(data);
  return h.finishHex();
}

Status verifyP256(std::string_view publicKey, std::string_view digest, std::string_view signature) {
  // The backend reads the key and signature at fixed offsets, so wrong sizes have to be turned
  // away before it is called.
  if (publicKey.size() != kP256PublicKeySize) {
    return fail(
        fmt::format("公钥长度应为 {} 字节，实际为 {} 字节", kP256PublicKeySize, publicKey.size()));
  }
  if (digest.size() != kSHA256Size) return fail(fmt::format("摘要长度应为 {} 字节", kSHA256Size));
  if (signature.size() != kP256SignatureSize) {
    return fail(
        fmt::format("签名长度应为 {} 字节，实际为 {} 字节", kP256SignatureSize, signature.size()));
  }
  return detail::verifyP256Sized(publicKey, digest, signature);
}

Result<std::string> decodeHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return fail("十六进制文本长度为奇数");
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
    if (hi < 0 || lo < 0) return fail("十六进制文本含有无效字符");
    // The first digit of a pair is the high half: "1f" gives 1 * 16 + 15 = 31. Both cases of
    // letter are accepted.
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return out;
}

}  // namespace qorin::platform::crypto
