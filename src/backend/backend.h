// Client of the vendor backend: device identity, registration, the update
// check and the remote configuration with its encrypted 24-hour cache.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "backend/appversion.h"
#include "base/error.h"
#include "base/json.h"
#include "base/timefmt.h"
#include "update/version.h"

namespace qorin::backend {

struct Ad {
  bool Enabled = false;
  std::string Text;
  std::string URL;
};

// The remote configuration.
struct Config {
  std::string FeaturedProvider;
  std::map<std::string, std::string> Invites;  // provider key -> sign-up link
  std::optional<Ad> Banner;
};

struct commonReq {
  int64_t ProductID = 1;
  std::string MachineCode;
  std::string OSType;
  std::string OSVersion;
};

struct DeviceInfo {
  commonReq Common;
  std::string Arch;
  std::string AppVersion;
  int64_t VersionCode = 0;
  std::string FirstSeen;
};

struct cachedConfig {
  std::optional<timefmt::TimePoint> FetchedAt;  // unset: the zero time
  std::string AppVersion;
  int64_t VersionCode = 0;
  std::optional<::qorin::backend::Config> Config;
};

inline constexpr std::chrono::seconds kRequestTimeout{10};
inline constexpr std::chrono::hours kCacheFreshness{24};

Status RegisterDevice(std::string_view version, int64_t code);
Result<update::Info> CheckUpdate(int64_t code);
Result<Config> FetchConfig();

// ---- Test seam: point the library at a local server (not an environment
// variable of the product). Empty URL / zero timeout restore the defaults.
void setBaseURLForTesting(std::string url);
void setTimeoutForTesting(std::chrono::milliseconds timeout);

// ---- Inside the package (exposed for tests) ----
Status postJSON(std::string_view endpoint, const json::Ordered& request, json::Value* answer);
Result<commonReq> newCommonReq();
struct DeviceID {
  std::string id;
  std::string firstSeen;
};
Result<DeviceID> deviceID();
Result<std::string> uuid();

json::Ordered encodeCommon(const commonReq& c);
json::Ordered encodeDeviceInfo(const DeviceInfo& d);
json::Ordered encodeConfig(const Config& c);
Result<Config> decodeConfig(const json::Value& v);
Result<update::Info> decodeInfo(const json::Value& v);

Result<Config> fetchRemote();
Result<std::string> cachePath();
struct CacheRead {
  cachedConfig record;
  bool usable = false;
};
CacheRead readCacheFile();
void writeCacheFile(const cachedConfig& c);
std::string encodeCached(const cachedConfig& c);
Result<cachedConfig> decodeCached(std::string_view text);
Result<std::string> encrypt(std::string_view plain);
Result<std::string> decrypt(std::string_view data);
Result<std::string> newGCM();  // the 32-byte key of the cache
bool sameVersion(const cachedConfig& c);

}  // namespace qorin::backend
