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
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return out;
}

}  // namespace qorin::platform::crypto
