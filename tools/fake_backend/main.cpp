// fake_backend: a local stand-in for the vendor backend. It answers the
// endpoints "devices", "config" and "update/check" from a small JSON file that
// is read again for every request (so a test or a developer can change it
// while the server runs) and serves files for the update download.
//
//   fake_backend --config FILE [--port N] [--files DIR] [--url-file PATH] [--seconds N]
//
// FILE: {"config": {...remote configuration...},
//        "update": {...update information...},          (absent: 404)
//        "status": {"devices": 200, "config": 200, "update/check": 200}}
// In "update", "{base}" in "url" becomes http://127.0.0.1:PORT, and a
// "sha256" of "file:NAME" becomes the digest of NAME in the files folder.
// GET /files/NAME answers with that file. The base URL for the programs
// (http://127.0.0.1:PORT/api/) is printed and, with --url-file, written there.
// The server stops by itself after --seconds (default 3600).
// example.json: banner, featured provider and invitation links, no update;
// example-update.json adds an update served from the files folder.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "platform/crypto.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "support/http_server.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using qorin::testing::HttpReply;
using qorin::testing::HttpRequest;

struct Options {
  std::string config;
  std::string files;
  std::string urlFile;
  int port = 0;
  int seconds = 3600;
};

// Only plain names: a request never reads outside the files folder.
bool plainName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("/\\:") == std::string::npos;
}

HttpReply jsonReply(int status, const std::string& body) {
  HttpReply r = HttpReply::text(status, body);
  r.headers.emplace_back("Content-Type", "application/json");
  return r;
}

HttpReply answer(const Options& opt, const std::string& base, const HttpRequest& req) {
  std::string target = req.target.substr(0, req.target.find('?'));
  if (req.method == "GET" && target.starts_with("/files/")) {
    const std::string name = target.substr(7);
    if (opt.files.empty() || !plainName(name)) return HttpReply::text(404, "not found");
    auto data = qorin::platform::readFile(qorin::platform::joinPath(opt.files, name));
    return data ? HttpReply::text(200, *data) : HttpReply::text(404, "not found");
  }
  if (req.method != "POST" || !target.starts_with("/api/"))
    return HttpReply::text(404, "not found");
  const std::string endpoint = target.substr(5);

  auto text = qorin::platform::readFile(opt.config);
  if (!text) return HttpReply::text(500, "config file unreadable");
  auto doc = qorin::json::parse(*text);
  if (!doc || !doc->is_object()) return HttpReply::text(500, "config file is not a JSON object");
  const auto& d = *doc;
  int status = 200;
  if (d.contains("status") && d["status"].contains(endpoint) &&
      d["status"][endpoint].is_number_integer()) {
    status = d["status"][endpoint].get<int>();
  }
  if (endpoint == "devices") return HttpReply::text(status, "{}");
  if (endpoint == "config") {
    return jsonReply(status, d.contains("config") ? d["config"].dump() : "{}");
  }
  if (endpoint == "update/check") {
    if (!d.contains("update") || !d["update"].is_object()) return HttpReply::text(404, "no update");
    qorin::json::Value info = d["update"];
    if (info.contains("url") && info["url"].is_string()) {
      std::string url = info["url"].get<std::string>();
      if (auto p = url.find("{base}"); p != std::string::npos) url.replace(p, 6, base);
      info["url"] = url;
    }
    if (info.contains("sha256") && info["sha256"].is_string()) {
      const std::string s = info["sha256"].get<std::string>();
      if (s.starts_with("file:") && plainName(s.substr(5)) && !opt.files.empty()) {
        auto data = qorin::platform::readFile(qorin::platform::joinPath(opt.files, s.substr(5)));
        info["sha256"] = data ? qorin::platform::crypto::sha256Hex(*data) : "";
      }
    }
    return jsonReply(status, info.dump());
  }
  return HttpReply::text(404, "unknown endpoint");
}

int run(const std::vector<std::string>& args) {
  Options opt;
  for (size_t i = 1; i + 1 < args.size(); i += 2) {
    const std::string& k = args[i];
    const std::string& v = args[i + 1];
    if (k == "--config")
      opt.config = v;
    else if (k == "--files")
      opt.files = v;
    else if (k == "--url-file")
      opt.urlFile = v;
    else if (k == "--port")
      opt.port = std::atoi(v.c_str());
    else if (k == "--seconds")
      opt.seconds = std::atoi(v.c_str());
    else {
      std::fprintf(stderr, "fake_backend: unknown option %s\n", k.c_str());
      return 2;
    }
  }
  if (opt.config.empty() || args.size() % 2 == 0) {
    std::fprintf(stderr,
                 "usage: fake_backend --config FILE [--port N] [--files DIR] [--url-file PATH] "
                 "[--seconds N]\n");
    return 2;
  }
  std::string base;
  qorin::testing::HttpServer server(
      [&](const HttpRequest& req) {
        HttpReply r = answer(opt, base, req);
        std::printf("%s %s -> %d\n", req.method.c_str(), req.target.c_str(), r.status);
        std::fflush(stdout);
        return r;
      },
      opt.port);
  base = server.url("");
  const std::string apiURL = base + "/api/";
  if (!opt.urlFile.empty()) {
    // Written whole under a temporary name, so a reader never sees half a URL.
    if (!qorin::platform::writeFileAtomic(opt.urlFile, apiURL, 0600)) {
      std::fprintf(stderr, "fake_backend: cannot write %s\n", opt.urlFile.c_str());
      return 1;
    }
  }
  std::printf("fake backend: %s\n", apiURL.c_str());
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::seconds(opt.seconds));
  return 0;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, s.data(), n, nullptr, nullptr);
    args.push_back(s);
  }
  return run(args);
}
#else
int main(int argc, char** argv) { return run(std::vector<std::string>(argv, argv + argc)); }
#endif
