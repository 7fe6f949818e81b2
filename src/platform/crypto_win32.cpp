/*
 * Implements the hashing, random, AES-GCM and signature functions on Windows BCrypt. Algorithm
 * providers are opened on first use and kept in function statics, while hash and key handles
 * belong to a single object or call. Seal and open build a Key, describe nonce, additional data
 * and tag in one info structure, and let a single BCrypt call do both the cipher and the tag.
 * BCrypt reports failure as a negative status, hence the comparisons with zero.
 */
#include <windows.h>
#include <bcrypt.h>

#include <cstring>

#include "platform/crypto.h"

namespace qorin::platform::crypto {

namespace {

// Algorithm providers are costly to open and safe to share between threads.
BCRYPT_ALG_HANDLE openProvider(const wchar_t* alg, const wchar_t* chainMode) {
  BCRYPT_ALG_HANDLE h = nullptr;
  if (BCryptOpenAlgorithmProvider(&h, alg, nullptr, 0) < 0) return nullptr;
  // Without a chaining mode the provider keeps its default. The property's size is given in bytes
  // and includes the terminating zero; if setting it fails, the open handle is closed before null
  // is returned.
  if (chainMode &&
      BCryptSetProperty(h, BCRYPT_CHAINING_MODE,
                        reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(chainMode)),
                        static_cast<ULONG>((wcslen(chainMode) + 1) * sizeof(wchar_t)), 0) < 0) {
    BCryptCloseAlgorithmProvider(h, 0);
    return nullptr;
  }
  return h;
}

BCRYPT_ALG_HANDLE sha256Provider() {
  // Initialised once even when threads race here, and not closed by this code. A failed open is
  // remembered as well: the null stays and is not retried.
  static BCRYPT_ALG_HANDLE h = openProvider(BCRYPT_SHA256_ALGORITHM, nullptr);
  return h;
}

BCRYPT_ALG_HANDLE gcmProvider() {
  static BCRYPT_ALG_HANDLE h = openProvider(BCRYPT_AES_ALGORITHM, BCRYPT_CHAIN_MODE_GCM);
  return h;
}

// An empty view may hold a null pointer, so it is given the address of a static byte instead.
// BCrypt's parameters are not const, hence the cast; the functions here pass these pointers as
// input only.
PUCHAR bytes(std::string_view s) {
  static UCHAR empty = 0;
  return s.empty() ? &empty : reinterpret_cast<PUCHAR>(const_cast<char*>(s.data()));
}

Status checkSizes(std::string_view key, std::string_view nonce) {
  if (key.size() != kAES256KeySize) return fail("AES-256 密钥长度必须为 32 字节");
  if (nonce.size() != kGCMNonceSize) return fail("GCM 随机数长度必须为 12 字节");
  return ok();
}

// Owns one AES key handle for the length of a call. The constructor cannot return an error, so
// failure shows as a null get(), which callers must test before use.
class Key {
 public:
  explicit Key(std::string_view key) {
    if (gcmProvider()) {
      BCryptGenerateSymmetricKey(gcmProvider(), &h_, nullptr, 0, bytes(key),
                                 static_cast<ULONG>(key.size()), 0);
    }
  }
  ~Key() {
    if (h_) BCryptDestroyKey(h_);
  }
  BCRYPT_KEY_HANDLE get() const { return h_; }

 private:
  BCRYPT_KEY_HANDLE h_ = nullptr;
};

// The nonce, additional data and tag of one GCM call; `tag` receives the tag
// when sealing and holds it when opening.
BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO gcmInfo(std::string_view nonce, std::string_view aad,
                                              char* tag) {
  BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
  // The macro clears the structure and sets its size and version, so empty additional data is left
  // as a null pointer with length zero.
  BCRYPT_INIT_AUTH_MODE_INFO(info);
  info.pbNonce = bytes(nonce);
  info.cbNonce = static_cast<ULONG>(nonce.size());
  if (!aad.empty()) {
    info.pbAuthData = bytes(aad);
    info.cbAuthData = static_cast<ULONG>(aad.size());
  }
  // The structure keeps pointers, not copies: nonce, additional data and tag buffer must all
  // outlive the BCrypt call that uses it.
  info.pbTag = reinterpret_cast<PUCHAR>(tag);
  info.cbTag = kGCMTagSize;
  return info;
}

}  // namespace

struct SHA256::Impl {
  BCRYPT_HASH_HANDLE h = nullptr;
};

SHA256::SHA256() : impl_(std::make_unique<Impl>()) {
  if (sha256Provider()) BCryptCreateHash(sha256Provider(), &impl_->h, nullptr, 0, nullptr, 0, 0);
}

SHA256::~SHA256() {
  if (impl_->h) BCryptDestroyHash(impl_->h);
}

void SHA256::update(std::string_view data) {
  // BCryptHashData takes a 32-bit length.
  while (!data.empty() && impl_->h) {
    // Pieces of at most 1 GiB keep the length within 32 bits; 2.5 GiB of data goes in as two full
    // pieces and one of half a GiB.
    ULONG n = static_cast<ULONG>(std::min<size_t>(data.size(), 1u << 30));
    BCryptHashData(impl_->h, bytes(data), n, 0);
    data.remove_prefix(n);
  }
}

std::array<uint8_t, kSHA256Size> SHA256::finish() {
  std::array<uint8_t, kSHA256Size> out{};
  // Finishing uses up the hash handle, so the object takes no further data; the handle itself is
  // released by the destructor.
  if (impl_->h) BCryptFinishHash(impl_->h, out.data(), static_cast<ULONG>(out.size()), 0);
  return out;
}

Status randomBytes(uint8_t* out, size_t n) {
  // With the system-preferred flag the algorithm handle must be null, so no provider is opened
  // here.
  if (BCryptGenRandom(nullptr, out, static_cast<ULONG>(n), BCRYPT_USE_SYSTEM_PREFERRED_RNG) < 0) {
    return fail("无法获取随机数");
  }
  return ok();
}

Result<std::string> gcmSeal(std::string_view key, std::string_view nonce, std::string_view plain,
                            std::string_view aad) {
  if (auto s = checkSizes(key, nonce); !s) return fail(s.error());
  Key k(key);
  if (!k.get()) return fail("AES-GCM 加密失败");
  std::string out(plain.size() + kGCMTagSize, '\0');
  // The tag pointer aims straight at the end of out, so encryption leaves the result already
  // joined: 20 bytes of plaintext fill bytes 0 to 19 and the tag 20 to 35.
  auto info = gcmInfo(nonce, aad, out.data() + plain.size());
  ULONG written = 0;
  UCHAR scratch = 0;
  // With no plaintext there is still a tag to compute. The scratch byte gives the call a valid
  // output address of length zero.
  PUCHAR dst = plain.empty() ? &scratch : reinterpret_cast<PUCHAR>(out.data());
  if (BCryptEncrypt(k.get(), plain.empty() ? nullptr : bytes(plain),
                    static_cast<ULONG>(plain.size()), &info, nullptr, 0, dst,
                    static_cast<ULONG>(plain.size()), &written, 0) < 0) {
    return fail("AES-GCM 加密失败");
  }
  return out;
}

Result<std::string> gcmOpen(std::string_view key, std::string_view nonce, std::string_view sealed,
                            std::string_view aad) {
  if (auto s = checkSizes(key, nonce); !s) return fail(s.error());
  if (sealed.size() < kGCMTagSize) return fail("cipher: message authentication failed");
  Key k(key);
  if (!k.get()) return fail("AES-GCM 解密失败");
  const size_t n = sealed.size() - kGCMTagSize;
  // A writable copy, because the info structure takes a non-const pointer and sealed is read-only.
  std::string tag(sealed.substr(n));
  std::string out(n, '\0');
  auto info = gcmInfo(nonce, aad, tag.data());
  ULONG written = 0;
  UCHAR scratch = 0;
  PUCHAR dst = n == 0 ? &scratch : reinterpret_cast<PUCHAR>(out.data());
  // BCrypt compares the tag within this call and returns a failing status on a mismatch; out is
  // then dropped, so the caller gets no unauthenticated plaintext.
  if (BCryptDecrypt(k.get(), n == 0 ? nullptr : bytes(sealed), static_cast<ULONG>(n), &info,
                    nullptr, 0, dst, static_cast<ULONG>(n), &written, 0) < 0) {
    return fail("cipher: message authentication failed");
  }
  return out;
}

namespace detail {

Status verifyP256Sized(std::string_view publicKey, std::string_view digest,
                       std::string_view signature) {
  static BCRYPT_ALG_HANDLE provider = openProvider(BCRYPT_ECDSA_P256_ALGORITHM, nullptr);
  if (!provider) return fail("无法使用系统的 ECDSA 算法");
  // BCrypt's public blob: its header, then X and Y as given.
  std::string blob(sizeof(BCRYPT_ECCKEY_BLOB), '\0');
  // The second field is the size of one coordinate in bytes. The 8-byte header and the 64-byte key
  // make a blob of 72 bytes.
  BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PUBLIC_P256_MAGIC, 32};
  memcpy(blob.data(), &header, sizeof header);
  blob += publicKey;
  BCRYPT_KEY_HANDLE key = nullptr;
  if (BCryptImportKeyPair(provider, nullptr, BCRYPT_ECCPUBLIC_BLOB, &key, bytes(blob),
                          static_cast<ULONG>(blob.size()), 0) < 0) {
    return fail("公钥不是 P-256 曲线上的点");
  }
  // BCrypt takes the signature as r followed by s, the form it arrives in, so no DER conversion is
  // needed.
  const NTSTATUS verdict =
      BCryptVerifySignature(key, nullptr, bytes(digest), static_cast<ULONG>(digest.size()),
                            bytes(signature), static_cast<ULONG>(signature.size()), 0);
  // Released before the verdict is looked at, so both returns below leave no key handle open.
  BCryptDestroyKey(key);
  if (verdict < 0) return fail("签名与升级包不符");
  return ok();
}

}  // namespace detail

}  // namespace qorin::platform::crypto
