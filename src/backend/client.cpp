/*
 * Sends JSON requests over HTTP to the backend, to register a device and to ask for update
 * information. A request starts from the common fields, whose machine code is an identity kept in
 * device.json and created on first use. It is encoded as an ordered object and sent by postJSON;
 * an answer, where one is wanted, is parsed and decoded field by field. Base URL, timeout and HTTP
 * client are globals shared by all calls under one mutex. A failing step ends the call and its
 * Error is passed up.
 */
#include <fmt/format.h>

#include <mutex>

#include "backend/backend.h"
#include "base/cancel.h"
#include "base/strings.h"
#include "platform/osversion.h"
#include "platform/crypto.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/http.h"
#include "platform/path.h"
#include "qorin_settings.h"

namespace qorin::backend {

namespace {

// Guards the three globals below. It is not recursive, so code that holds it must not call
// sharedClient() or baseURL(), which lock it themselves.
std::mutex gMu;
std::string gBaseURL;  // empty: the build setting
std::chrono::milliseconds gTimeout{0};
std::shared_ptr<platform::http::Client> gClient;

// One client shared by every call, with the whole-request limit.
std::shared_ptr<platform::http::Client> sharedClient() {
  std::lock_guard lock(gMu);
  auto want = gTimeout.count() > 0 ? gTimeout : std::chrono::milliseconds(kRequestTimeout);
  // The client is rebuilt only when the wanted limit differs from its own, so a changed timeout
  // takes effect on the next call. Callers hold a shared_ptr, so a request under way keeps the old
  // client alive.
  if (!gClient || gClient->timeout() != want)
    gClient = std::make_shared<platform::http::Client>(want);
  return gClient;
}

std::string baseURL() {
  std::lock_guard lock(gMu);
  return gBaseURL.empty() ? std::string(settings::kBackendURL) : gBaseURL;
}

// Keys match exactly first, then without regard to letter case, as the
// backend's JSON has always been read.
const json::Value* member(const json::Value& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  if (auto it = obj.find(std::string(key)); it != obj.end()) return &*it;
  // This pass has to come second: with both "URL" and "url" present, a lookup of "url" must find
  // "url", not whichever of the two the loop meets first.
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    if (equalFoldASCII(it.key(), key)) return &*it;
  }
  return nullptr;
}

Error typeError(std::string_view key, std::string_view want) {
  return Error(fmt::format("JSON 字段 {} 的类型不是{}", quote(key), want));
}

Status readString(const json::Value& obj, std::string_view key, std::string& out) {
  const json::Value* v = member(obj, key);
  // A missing key and an explicit null both succeed and leave out as it was, so the caller's
  // default stands.
  if (!v || v->is_null()) return ok();
  if (!v->is_string()) return fail(typeError(key, "文本"));
  out = v->get<std::string>();
  return ok();
}

Status readInt(const json::Value& obj, std::string_view key, int64_t& out) {
  const json::Value* v = member(obj, key);
  if (!v || v->is_null()) return ok();
  if (v->is_number_integer()) {
    out = v->get<int64_t>();
    return ok();
  }
  if (v->is_number_float()) {
    double d = v->get<double>();
    // A float counts as an integer when truncation changes nothing: 3.0 gives 3, while 3.5 becomes
    // 3, compares unequal and ends in the type error.
    if (d == static_cast<double>(static_cast<int64_t>(d))) {
      out = static_cast<int64_t>(d);
      return ok();
    }
  }
  return fail(typeError(key, "整数"));
}

Status readBool(const json::Value& obj, std::string_view key, bool& out) {
  const json::Value* v = member(obj, key);
  if (!v || v->is_null()) return ok();
  if (!v->is_boolean()) return fail(typeError(key, "布尔值"));
  out = v->get<bool>();
  return ok();
}

}  // namespace

void setBaseURLForTesting(std::string url) {
  std::lock_guard lock(gMu);
  gBaseURL = std::move(url);
}

void setTimeoutForTesting(std::chrono::milliseconds timeout) {
  std::lock_guard lock(gMu);
  gTimeout = timeout;
}

json::Ordered encodeCommon(const commonReq& c) {
  json::Ordered o;
  o["product_id"] = c.ProductID;
  o["machine_code"] = c.MachineCode;
  o["os_type"] = c.OSType;
  o["os_version"] = c.OSVersion;
  return o;
}

json::Ordered encodeDeviceInfo(const DeviceInfo& d) {
  // Starting from the common fields puts them on the same level as the device's own, not in a
  // nested object.
  json::Ordered o = encodeCommon(d.Common);
  o["arch"] = d.Arch;
  o["app_version"] = d.AppVersion;
  o["version_code"] = d.VersionCode;
  o["first_seen"] = d.FirstSeen;
  return o;
}

json::Ordered encodeConfig(const Config& c) {
  json::Ordered o;
  o["featured_provider"] = c.FeaturedProvider;
  // An empty map is written as null, not {}; decodeConfig turns null back into an empty map.
  if (c.Invites.empty()) {
    o["invites"] = nullptr;
  } else {
    json::Ordered inv = json::Ordered::object();
    for (const auto& [k, v] : c.Invites) inv[k] = v;
    o["invites"] = inv;
  }
  if (c.Banner) {
    json::Ordered b;
    b["enabled"] = c.Banner->Enabled;
    b["text"] = c.Banner->Text;
    b["url"] = c.Banner->URL;
    o["banner"] = b;
  } else {
    o["banner"] = nullptr;
  }
  return o;
}

// JSON null decodes to the zero value, as for any record: nothing is set.
Result<Config> decodeConfig(const json::Value& v) {
  if (v.is_null()) return Config{};
  if (!v.is_object()) return fail("JSON 数据不是对象");
  Config c;
  if (auto s = readString(v, "featured_provider", c.FeaturedProvider); !s) return fail(s.error());
  if (const json::Value* inv = member(v, "invites"); inv && !inv->is_null()) {
    if (!inv->is_object()) return fail(typeError("invites", "对象"));
    for (auto it = inv->begin(); it != inv->end(); ++it) {
      // A null entry keeps its key, with empty text as the value.
      if (it->is_null()) {
        c.Invites[it.key()] = "";
        continue;
      }
      if (!it->is_string()) return fail(typeError("invites", "文本映射"));
      c.Invites[it.key()] = it->get<std::string>();
    }
  }
  if (const json::Value* b = member(v, "banner"); b && !b->is_null()) {
    if (!b->is_object()) return fail(typeError("banner", "对象"));
    Ad ad;
    if (auto s = readBool(*b, "enabled", ad.Enabled); !s) return fail(s.error());
    if (auto s = readString(*b, "text", ad.Text); !s) return fail(s.error());
    if (auto s = readString(*b, "url", ad.URL); !s) return fail(s.error());
    // Set only after all three fields decoded; an absent or null banner leaves it unset.
    c.Banner = ad;
  }
  return c;
}

Result<update::Info> decodeInfo(const json::Value& v) {
  if (v.is_null()) return update::Info{};
  if (!v.is_object()) return fail("JSON 数据不是对象");
  update::Info i;
  if (auto s = readString(v, "version", i.Version); !s) return fail(s.error());
  if (auto s = readInt(v, "version_code", i.VersionCode); !s) return fail(s.error());
  if (auto s = readString(v, "url", i.URL); !s) return fail(s.error());
  if (auto s = readString(v, "sha256", i.SHA256); !s) return fail(s.error());
  if (auto s = readString(v, "notes", i.Notes); !s) return fail(s.error());
  return i;
}

// Pass a null answer when only the status matters: the body is then not read. On failure *answer
// is left untouched.
Status postJSON(std::string_view endpoint, const json::Ordered& request, json::Value* answer) {
  const std::string body = json::encode(request);
  auto client = sharedClient();
  // A fresh Context has no deadline and nobody can cancel it, so the client's timeout is the limit
  // here. The URL parts are joined as they are: with endpoints such as "devices", the base has to
  // end in a slash.
  auto resp = client->post(Context(), baseURL() + std::string(endpoint), "application/json", body);
  if (!resp) return fail(resp.error());
  std::unique_ptr<platform::http::Response> r = std::move(*resp);
  // Closes the response on every return below. It is declared after r and so destroyed before it,
  // while the response still exists.
  struct Closer {
    platform::http::Response* r;
    ~Closer() { r->close(); }
  } closer{r.get()};
  if (r->status != 200) return fail(fmt::format("API 返回 {}", r->status));
  if (!answer) return ok();
  std::string text;
  char buf[16384];
  for (;;) {
    auto n = r->read(buf, sizeof buf);
    if (!n) return fail(n.error());
    if (*n == 0) break;
    text.append(buf, *n);
  }
  auto parsed = json::parse(text, /*allowTrailing=*/true);
  if (!parsed) return fail(parsed.error());
  *answer = std::move(*parsed);
  return ok();
}

Result<std::string> uuid() {
  uint8_t b[16];
  if (auto s = platform::crypto::randomBytes(b, sizeof b); !s) return fail(s.error());
  // Sets the version and variant bits of a random (version 4) UUID: 0xAB in b[6] becomes 0x4B, and
  // 0xFF in b[8] becomes 0xBF.
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
  return hexLower(b, 4) + "-" + hexLower(b + 4, 2) + "-" + hexLower(b + 6, 2) + "-" +
         hexLower(b + 8, 2) + "-" + hexLower(b + 10, 6);
}

// Returns the saved identity, or creates and saves one. A file that cannot be read or parsed, or
// that has no id, is treated like a missing one and replaced.
Result<DeviceID> deviceID() {
  auto dir = platform::dataDir();
  if (!dir) return fail(dir.error());
  const std::string file = platform::joinPath(*dir, "device.json");
  if (auto text = platform::readFile(file)) {
    if (auto v = json::parse(*text); v && v->is_object()) {
      DeviceID d;
      // Only id is required: without first_seen the saved identity still counts, with an empty
      // firstSeen.
      if (readString(*v, "id", d.id) && readString(*v, "first_seen", d.firstSeen) && !d.id.empty())
        return d;
    }
  }
  auto id = uuid();
  if (!id) return fail(id.error());
  DeviceID d{*id, timefmt::rfc3339SecondsUTC(timefmt::now())};
  // The directory must exist before the file is written. If either step fails the call fails, so
  // an ID that was not saved is not handed out.
  if (auto s = platform::mkdirAll(*dir, 0700); !s) return fail(s.error());
  json::Ordered o;
  o["id"] = d.id;
  o["first_seen"] = d.firstSeen;
  if (auto s = platform::writeFile(file, json::encode(o), 0600); !s) return fail(s.error());
  return d;
}

Result<commonReq> newCommonReq() {
  auto d = deviceID();
  if (!d) return fail(d.error());
  return commonReq{1, d->id, "windows", platform::osVersion()};
}

Status RegisterDevice(std::string_view version, int64_t code) {
  auto common = newCommonReq();
  if (!common) return fail(common.error());
  // Needed for first_seen, which the common fields leave out. newCommonReq() has just loaded or
  // saved the identity, so this normally reads it back from the file.
  auto d = deviceID();
  if (!d) return fail(d.error());
  DeviceInfo info{*common, "amd64", std::string(version), code, d->firstSeen};
  return postJSON("devices", encodeDeviceInfo(info), nullptr);
}

Result<update::Info> CheckUpdate(int64_t code) {
  auto common = newCommonReq();
  if (!common) return fail(common.error());
  json::Ordered req = encodeCommon(*common);
  req["version_code"] = code;
  json::Value answer;
  if (auto s = postJSON("update/check", req, &answer); !s) return fail(s.error());
  auto info = decodeInfo(answer);
  if (!info) return fail(info.error());
  // Version, URL and hash are all required, so a successful result has them filled in. A null
  // answer decodes to an empty record and is refused here too.
  if (info->Version.empty() || info->URL.empty() || info->SHA256.empty())
    return fail("升级接口数据不完整");
  return *info;
}

}  // namespace qorin::backend
