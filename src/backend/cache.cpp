// The remote configuration cache: config.dat holds a 12-byte nonce, the
// AES-256-GCM ciphertext of the record's compact JSON and the 16-byte tag.
#include "backend/backend.h"
#include "platform/localtime.h"
#include "platform/crypto.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "qorin_settings.h"

namespace qorin::backend {

namespace crypto = platform::crypto;

// Yields the raw key bytes that gcmSeal and gcmOpen take; a decoding error is passed on by both
// encrypt and decrypt.
Result<std::string> newGCM() { return crypto::decodeHex(settings::kCacheKeyHex); }

Result<std::string> encrypt(std::string_view plain) {
  auto key = newGCM();
  if (!key) return fail(key.error());
  // Each call needs a new nonce, because GCM loses its protection when one repeats under the same
  // key. The nonce is no secret and is put in front of the result, where decrypt looks for it.
  std::string nonce(crypto::kGCMNonceSize, '\0');
  if (auto s = crypto::randomBytes(reinterpret_cast<uint8_t*>(nonce.data()), nonce.size()); !s)
    return fail(s.error());
  auto sealed = crypto::gcmSeal(*key, nonce, plain);
  if (!sealed) return fail(sealed.error());
  return nonce + *sealed;
}

Result<std::string> decrypt(std::string_view data) {
  auto key = newGCM();
  if (!key) return fail(key.error());
  // The least possible size is 12 + 0 + 16 = 28 bytes. Without this check, substr would throw on
  // data shorter than the nonce.
  if (data.size() < crypto::kGCMNonceSize + crypto::kGCMTagSize) return fail("缓存数据损坏");
  return crypto::gcmOpen(*key, data.substr(0, crypto::kGCMNonceSize),
                         data.substr(crypto::kGCMNonceSize));
}

std::string encodeCached(const cachedConfig& c) {
  json::Ordered o;
  // An unset time is written as year 1, which decodeCached turns back into unset, so the record
  // survives the round trip.
  if (c.FetchedAt) {
    o["fetched_at"] =
        timefmt::rfc3339NanoOffset(*c.FetchedAt, platform::localOffsetSeconds(*c.FetchedAt));
  } else {
    o["fetched_at"] = "0001-01-01T00:00:00Z";
  }
  o["app_version"] = c.AppVersion;
  o["version_code"] = c.VersionCode;
  if (c.Config) {
    o["config"] = encodeConfig(*c.Config);
  } else {
    o["config"] = nullptr;
  }
  return json::encode(o);
}

Result<cachedConfig> decodeCached(std::string_view text) {
  auto v = json::parse(text);
  if (!v) return fail(v.error());
  if (!v->is_object()) return fail("缓存数据不是对象");
  cachedConfig c;
  // Here and for the members below, absent or null keeps the default, while a wrong type rejects
  // the whole record.
  if (auto it = v->find("fetched_at"); it != v->end() && !it->is_null()) {
    if (!it->is_string()) return fail("缓存时间无效");
    const std::string s = it->get<std::string>();
    // Year 1 (the zero time) is outside what a TimePoint holds: leave it unset.
    if (!s.starts_with("0001-01-01")) {
      auto t = timefmt::parseRFC3339(s);
      if (!t) return fail(t.error());
      c.FetchedAt = *t;
    }
  }
  if (auto it = v->find("app_version"); it != v->end() && !it->is_null()) {
    if (!it->is_string()) return fail("缓存版本无效");
    c.AppVersion = it->get<std::string>();
  }
  if (auto it = v->find("version_code"); it != v->end() && !it->is_null()) {
    if (!it->is_number_integer()) return fail("缓存版本号无效");
    c.VersionCode = it->get<int64_t>();
  }
  if (auto it = v->find("config"); it != v->end() && !it->is_null()) {
    auto cfg = decodeConfig(*it);
    if (!cfg) return fail(cfg.error());
    c.Config = std::move(*cfg);
  }
  return c;
}

Result<std::string> cachePath() {
  auto dir = platform::dataDir();
  if (!dir) return fail(dir.error());
  return platform::joinPath(*dir, "config.dat");
}

// Every failure on the way, from a missing home folder to a null config, ends as usable == false
// without a reason. When usable is true, record.Config is set and may be dereferenced. Age and
// version are left to FetchConfig, which also wants an outdated record as its fallback.
CacheRead readCacheFile() {
  CacheRead out;
  auto path = cachePath();
  if (!path) return out;
  auto data = platform::readFile(*path);
  if (!data) return out;
  auto plain = decrypt(*data);
  if (!plain) return out;
  auto rec = decodeCached(*plain);
  if (!rec || !rec->Config) return out;
  out.record = std::move(*rec);
  out.usable = true;
  return out;
}

// Failures are dropped: the caller already has its configuration, and a missing cache only costs
// another request.
void writeCacheFile(const cachedConfig& c) {
  auto path = cachePath();
  if (!path) return;
  const std::string text = encodeCached(c);
  if (!platform::mkdirAll(platform::dirName(*path), 0700)) return;
  auto sealed = encrypt(text);
  // A failed encryption leaves an empty file, which the next read treats as damaged.
  (void)platform::writeFile(*path, sealed ? std::string_view(*sealed) : std::string_view(), 0600);
}

// Both parts must match: 0.1.0 with code 2 does not accept a record of 0.1.0 with code 1.
bool sameVersion(const cachedConfig& c) {
  const AppVersion running = runningVersion();
  return c.AppVersion == running.version && c.VersionCode == running.code;
}

Result<Config> fetchRemote() {
  // Comes before the request, so a failing device identity means nothing is sent.
  auto common = newCommonReq();
  if (!common) return fail(common.error());
  json::Value answer;
  if (auto s = postJSON("config", encodeCommon(*common), &answer); !s) return fail(s.error());
  return decodeConfig(answer);
}

// Tries a fresh cache of the running version, then the backend, then any usable cache, however old
// or from whichever version. The backend's error is returned only when that last step has nothing.
// A failed request leaves the file as it was, so the next call asks again.
Result<Config> FetchConfig() {
  CacheRead cache = readCacheFile();
  if (cache.usable && sameVersion(cache.record)) {
    // A fetch time in the future (a clock that was once ahead, an edited
    // file) is stale: taken as fresh it would freeze the configuration until
    // that date.
    const std::chrono::nanoseconds age = cache.record.FetchedAt
                                             ? timefmt::now() - *cache.record.FetchedAt
                                             : std::chrono::nanoseconds(kCacheFreshness);
    // A record without a fetch time was given an age of exactly 24 hours, which the strict < turns
    // away. An age of 23 hours passes; 25 hours and minus one minute do not.
    if (age >= std::chrono::nanoseconds::zero() && age < kCacheFreshness) {
      return *cache.record.Config;
    }
  }
  auto remote = fetchRemote();
  if (!remote) {
    if (cache.usable) return *cache.record.Config;
    return fail(remote.error());
  }
  const AppVersion running = runningVersion();
  // Stamped with the running version, so that sameVersion accepts the record on the next call.
  writeCacheFile(cachedConfig{timefmt::now(), running.version, running.code, *remote});
  return *remote;
}

}  // namespace qorin::backend
