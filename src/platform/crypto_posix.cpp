/*
 * Implements the hashing, random, AES-GCM and signature functions on OpenSSL's EVP interface. A
 * SHA256 object keeps one digest context from construction to destruction, while each seal or open
 * call sets up its own cipher context and drops it on return. Signature checking first builds a
 * key object from raw coordinates, then confirms the point is on the curve, then re-encodes the
 * signature for OpenSSL. OpenSSL's failures in the cipher and signature calls come back as a
 * failed Status or Result.
 */
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/params.h>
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

void SHA256::update(std::string_view data) {
  EVP_DigestUpdate(impl_->ctx, data.data(), data.size());
}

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

// Frees the context on every return path of seal and open. Allocation can fail, so both test c
// before using it; freeing a null context does nothing.
struct CipherCtx {
  EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
  ~CipherCtx() { EVP_CIPHER_CTX_free(c); }
};

const unsigned char* bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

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
  // The order is fixed by GCM: key and nonce, then additional data (marked by a null output
  // pointer), then the plaintext, then the final step, and only after that can the tag be read.
  // The || chain stops at the first failure. GCM adds no padding, so the ciphertext is as long as
  // the plaintext and the tag goes at o + plain.size().
  if (!ctx.c ||
      EVP_EncryptInit_ex(ctx.c, EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) != 1 ||
      (!aad.empty() &&
       EVP_EncryptUpdate(ctx.c, nullptr, &len, bytes(aad), static_cast<int>(aad.size())) != 1) ||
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
  // Sealed data of 36 bytes splits into 20 of ciphertext and 16 of tag. The tag is copied because
  // the control call takes a pointer to writable memory.
  std::string tag(sealed.substr(n));
  int len = 0;
  // The expected tag must be set before the final step, which is where it is compared. The update
  // before it has already written unauthenticated plaintext into out; a failed final step discards
  // that buffer with the error.
  if (!ctx.c ||
      EVP_DecryptInit_ex(ctx.c, EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) != 1 ||
      (!aad.empty() &&
       EVP_DecryptUpdate(ctx.c, nullptr, &len, bytes(aad), static_cast<int>(aad.size())) != 1) ||
      EVP_DecryptUpdate(ctx.c, o, &len, bytes(sealed), static_cast<int>(n)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.c, EVP_CTRL_GCM_SET_TAG, kGCMTagSize, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.c, o + len, &len) != 1) {
    return fail("cipher: message authentication failed");
  }
  return out;
}

namespace detail {

Status verifyP256Sized(std::string_view publicKey, std::string_view digest,
                       std::string_view signature) {
  // The key arrives as the bare coordinates; OpenSSL reads the uncompressed
  // point form, 0x04 followed by X and Y.
  std::string point = "\x04" + std::string(publicKey);
  // The parameters point into point rather than copying it, so it must stay alive and unchanged
  // until fromdata has run.
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, const_cast<char*>("prime256v1"),
                                       0),
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()),
      OSSL_PARAM_construct_end(),
  };
  EVP_PKEY* key = nullptr;
  EVP_PKEY_CTX* make = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
  const bool made = make && EVP_PKEY_fromdata_init(make) == 1 &&
                    EVP_PKEY_fromdata(make, &key, EVP_PKEY_PUBLIC_KEY, params) == 1;
  EVP_PKEY_CTX_free(make);
  // Takes ownership before the first return, so the later failure paths need not free the key. The
  // deleter is not run for a null pointer.
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> keyOwner(key, EVP_PKEY_free);
  if (!made) return fail("公钥不是 P-256 曲线上的点");
  // Without a check fromdata accepts any coordinates.
  EVP_PKEY_CTX* check = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
  const bool onCurve = check && EVP_PKEY_public_check(check) == 1;
  EVP_PKEY_CTX_free(check);
  if (!onCurve) return fail("公钥不是 P-256 曲线上的点");

  // The signature arrives as r then s; OpenSSL verifies its DER form.
  ECDSA_SIG* sig = ECDSA_SIG_new();
  BIGNUM* r = BN_bin2bn(bytes(signature), 32, nullptr);
  BIGNUM* s = BN_bin2bn(bytes(signature) + 32, 32, nullptr);
  // On success set0 hands r and s over to sig, and freeing sig then frees them too. Until that
  // happens they are separate, so the failure branch frees all three.
  if (!sig || !r || !s || ECDSA_SIG_set0(sig, r, s) != 1) {
    BN_free(r);
    BN_free(s);
    ECDSA_SIG_free(sig);
    return fail("无法读取签名");
  }
  // A null pointer makes i2d_ECDSA_SIG allocate the buffer itself, which is why it is released
  // with OPENSSL_free below.
  unsigned char* der = nullptr;
  const int derLen = i2d_ECDSA_SIG(sig, &der);
  ECDSA_SIG_free(sig);
  if (derLen <= 0) return fail("无法读取签名");
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
  // Verification gives 1 for a match, 0 for a mismatch and a negative value for an error, so the
  // test below must compare with 1 rather than treat any nonzero result as success.
  const int verdict =
      ctx && EVP_PKEY_verify_init(ctx) == 1
          ? EVP_PKEY_verify(ctx, der, static_cast<size_t>(derLen), bytes(digest), digest.size())
          : -1;
  EVP_PKEY_CTX_free(ctx);
  OPENSSL_free(der);
  if (verdict != 1) return fail("签名与升级包不符");
  return ok();
}

}  // namespace detail

}  // namespace qorin::platform::crypto
