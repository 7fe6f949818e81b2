#include <openssl/evp.h>
#include <openssl/rand.h>

#include "platform/crypto.h"

namespace qorin::platform::crypto {

struct SHA256::Impl {
  EVP_MD_CTX* ctx = nullptr;
};

SHA256::SHA256() : impl_(std::make_unique<Impl>()) {
  impl_->ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(impl_->ctx, EVP_sha256(), nullptr);
}

SHA256::~SHA256() { EVP_MD_CTX_free(impl_->ctx); }

void SHA256::update(std::string_view data) { EVP_DigestUpdate(impl_->ctx, data.data(), data.size()); }

std::array<uint8_t, kSHA256Size> SHA256::finish() {
  std::array<uint8_t, kSHA256Size> out{};
  unsigned int n = 0;
  EVP_DigestFinal_ex(impl_->ctx, out.data(), &n);
  return out;
}

Status randomBytes(uint8_t* out, size_t n) {
  if (RAND_bytes(out, static_cast<int>(n)) != 1) return fail("无法获取随机数");
  return ok();
}

namespace {

struct CipherCtx {
  EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
  ~CipherCtx() { EVP_CIPHER_CTX_free(c); }
};

const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

Status checkSizes(std::string_view key, std::string_view nonce) {
  if (key.size() != kAES256KeySize) return fail("AES-256 密钥长度必须为 32 字节");
  if (nonce.size() != kGCMNonceSize) return fail("GCM 随机数长度必须为 12 字节");
  return ok();
}

}  // namespace

Result<std::string> gcmSeal(std::string_view key, std::string_view nonce, std::string_view plain,
                            std::string_view aad) {
  if (auto s = checkSizes(key, nonce); !s) return fail(s.error());
  CipherCtx ctx;
  std::string out(plain.size() + kGCMTagSize, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  int len = 0;
  if (!ctx.c || EVP_EncryptInit_ex(ctx.c, EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) != 1 ||
      (!aad.empty() && EVP_EncryptUpdate(ctx.c, nullptr, &len, bytes(aad), static_cast<int>(aad.size())) != 1) ||
      EVP_EncryptUpdate(ctx.c, o, &len, bytes(plain), static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.c, o + len, &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.c, EVP_CTRL_GCM_GET_TAG, kGCMTagSize, o + plain.size()) != 1) {
    return fail("AES-GCM 加密失败");
  }
  return out;
}

Result<std::string> gcmOpen(std::string_view key, std::string_view nonce, std::string_view sealed,
                            std::string_view aad) {
  if (auto s = checkSizes(key, nonce); !s) return fail(s.error());
  if (sealed.size() < kGCMTagSize) return fail("cipher: message authentication failed");
  CipherCtx ctx;
  const size_t n = sealed.size() - kGCMTagSize;
  std::string out(n, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  std::string tag(sealed.substr(n));
  int len = 0;
  if (!ctx.c || EVP_DecryptInit_ex(ctx.c, EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) != 1 ||
      (!aad.empty() && EVP_DecryptUpdate(ctx.c, nullptr, &len, bytes(aad), static_cast<int>(aad.size())) != 1) ||
      EVP_DecryptUpdate(ctx.c, o, &len, bytes(sealed), static_cast<int>(n)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.c, EVP_CTRL_GCM_SET_TAG, kGCMTagSize, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.c, o + len, &len) != 1) {
    return fail("cipher: message authentication failed");
  }
  return out;
}

}  // namespace qorin::platform::crypto
