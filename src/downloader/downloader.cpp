#include "downloader/downloader.h"
#include "downloader/hash_pipeline.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/strings.h"
#include "base/url.h"
#include "platform/crypto.h"
#include "platform/fs.h"
#include "platform/path.h"

namespace qorin::downloader {

namespace {

using Clock = std::chrono::steady_clock;

int64_t speed(int64_t bytes, Clock::duration elapsed) {
  double secs = std::chrono::duration<double>(elapsed).count();
  if (secs < 0.001) secs = 0.001;
  return static_cast<int64_t>(static_cast<double>(bytes) / secs);
}

bool isReservedDeviceName(std::string_view name) {
  // Windows opens a device for these whatever the extension ("NUL.txt").
  std::string stem = asciiLower(name.substr(0, name.find('.')));
  while (!stem.empty() && (stem.back() == ' ')) stem.pop_back();
  static constexpr std::string_view kFixed[] = {"con", "prn", "aux", "nul", "conin$", "conout$"};
  for (auto r : kFixed) {
    if (stem == r) return true;
  }
  if (stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] >= '0' &&
      stem[3] <= '9') {
    return true;
  }
  // The superscript digits count as well (COM¹ ...).
  if ((stem.starts_with("com") || stem.starts_with("lpt")) &&
      (stem.substr(3) == "\xc2\xb9" || stem.substr(3) == "\xc2\xb2" ||
       stem.substr(3) == "\xc2\xb3")) {
    return true;
  }
  return false;
}

// A file may be large and the line slow: the limit covers connecting and
// the headers, and then only silences of the body, so a transfer that keeps
// moving is never cut off however long it takes.
std::unique_ptr<platform::http::Client> ownClient(std::chrono::milliseconds timeout) {
  if (timeout.count() <= 0) timeout = kDefaultTimeout;
  return std::make_unique<platform::http::Client>(timeout, platform::http::TimeLimit::Silence);
}

// "setup.exe" -> "setup (2).exe", "README" -> "README (2)": the number goes
// before the last extension so the file still opens with the same program.
std::string numberedName(std::string_view name, int n) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) dot = name.size();
  return fmt::format("{} ({}){}", name.substr(0, dot), n, name.substr(dot));
}

constexpr int kMaxNameNumber = 9999;

Error tooLarge(int64_t limit) {
  return Error(fmt::format("文件超过 {} 字节的上限，已停止下载", limit));
}

// A name the server chose never replaces what is in the folder: not the
// file itself and not a NAME.part that is not ours (it would be truncated and
// deleted).
Result<std::string> freeName(const std::string& name) {
  auto taken = [](const std::string& n) {
    return platform::entryExists(n) || platform::entryExists(n + kPartSuffix);
  };
  if (!taken(name)) return name;
  for (int n = 1; n <= kMaxNameNumber; ++n) {
    std::string candidate = numberedName(name, n);
    if (!taken(candidate)) return candidate;
  }
  return fail(fmt::format("当前文件夹中已有太多名为 {} 的文件，请用 --out 指定保存的文件名", name));
}

struct Part {
  std::string path;  // where the file goes once verified
  platform::OutFile file;
};

// The part file is written by one run alone, held for as long as it is
// written, so that two live runs never mix their bytes under one digest. A
// part file nobody holds was left by a run that ended without cleaning up
// (killed, or its task ended with the job): under a name the user gave it is
// replaced, for the next run of the same download must go through. A derived
// name never replaces anything in the folder and moves on to the next free
// number. The open itself is the check, so two runs cannot pass it together.
Result<Part> createPart(std::string path, const std::string& derivedFrom) {
  for (;;) {
    if (!derivedFrom.empty()) {
      auto free = freeName(derivedFrom);
      if (!free) return fail(free.error());
      path = std::move(*free);
    }
    const std::string part = path + kPartSuffix;
    auto opened = derivedFrom.empty() ? platform::OutFile::takeOver(part, 0600)
                                      : platform::OutFile::createNew(part, 0600);
    if (opened) return Part{std::move(path), std::move(*opened)};
    if (opened.error().kind() != ErrorKind::Exists) return fail(opened.error());
    if (derivedFrom.empty()) {
      return fail(
          Error(fmt::format("{} 已存在：可能有另一个下载正在写入它；若没有，请删除它后重试", part),
                ErrorKind::Exists));
    }
  }
}

// Moves the verified part file, still held, to `path`. A derived name is
// only ever taken while free: a file that appeared there during the download
// moves ours on to the next number.
Result<std::string> placeDownload(platform::OutFile& part, std::string path,
                                  const std::string& derivedFrom) {
  if (derivedFrom.empty()) {
    if (auto s = part.moveTo(path, true); !s) return fail(s.error());
    return path;
  }
  for (;;) {
    auto s = part.moveTo(path, false);
    if (s) return path;
    if (s.error().kind() != ErrorKind::Exists) return fail(s.error());
    auto next = freeName(derivedFrom);
    if (!next) return fail(next.error());
    path = std::move(*next);
  }
}

Error sizeMismatch(int64_t want, int64_t got) {
  return Error(fmt::format("文件大小不符：期望 {} 字节，实际 {} 字节", want, got));
}

Error notAProgram() { return Error("下载的内容不是 Windows 安装程序（可能是错误页面）"); }

}  // namespace

bool isPlainFileName(std::string_view name, bool windowsRules) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':') return false;
    if (windowsRules && (c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*'))
      return false;
  }
  if (windowsRules) {
    // Windows drops trailing dots and blanks, so "..." or "a." name another file.
    if (name.back() == '.' || name.back() == ' ') return false;
    if (isReservedDeviceName(name)) return false;
  }
  return true;
}

std::string fileNameFromURL(std::string_view finalURL) {
  auto u = url::parse(finalURL);
  if (!u) return kFallbackName;
  std::string_view raw =
      u->rawPath.empty() ? std::string_view(u->path) : std::string_view(u->rawPath);
  while (!raw.empty() && (raw.back() == '/' || raw.back() == '\\')) raw.remove_suffix(1);
  auto cut = raw.find_last_of("/\\");
  std::string_view last = cut == std::string_view::npos ? raw : raw.substr(cut + 1);
  auto decoded = url::pathUnescape(last);
  if (!decoded) return kFallbackName;
  // An encoded separator at the end ("name%5C") only ends the path, as a
  // plain one does.
  while (!decoded->empty() && (decoded->back() == '/' || decoded->back() == '\\'))
    decoded->pop_back();
  // A name the server picks must not be a hidden file of the user's
  // (".bashrc", ".npmrc"): those change how other programs behave.
  if (decoded->starts_with('.')) return kFallbackName;
  // A name from the network is outside input: anything but a plain name
  // (a drive, "..", a device, a separator that was percent-encoded) could
  // write somewhere other than the current folder.
  if (!isPlainFileName(*decoded, platform::kWindowsPaths)) return kFallbackName;
  return *decoded;
}

Status validateURL(std::string_view raw) {
  auto u = url::parse(raw);
  if (!u) return fail(u.error());
  std::string scheme = asciiLower(u->scheme);
  if (scheme != "https" && scheme != "http") return fail("只允许 HTTP(S) 下载源");
  if (u->host.empty()) return fail("URL 缺少主机名");
  return ok();
}

Result<Outcome> downloadOne(const Context& ctx, const platform::http::Client& client,
                            std::string_view outPath, const Callback& onEvent, const Source& src) {
  auto sent = client.get(ctx, src.URL);
  if (!sent) return fail(sent.error());
  std::unique_ptr<platform::http::Response> resp = std::move(*sent);
  struct BodyCloser {
    platform::http::Response* r;
    ~BodyCloser() { r->close(); }
  } bodyCloser{resp.get()};

  if (resp->status < 200 || resp->status > 299) {
    char drain[kErrorBodyDrain];
    size_t left = sizeof drain;
    while (left > 0) {
      auto n = resp->read(drain, left);
      if (!n || *n == 0) break;
      left -= *n;
    }
    return fail(fmt::format("HTTP {}", resp->status));
  }

  const int64_t total = resp->contentLength;
  if (src.MaxBytes > 0 && total > src.MaxBytes) return fail(tooLarge(src.MaxBytes));

  std::string path(outPath), derived;
  if (path.empty()) {
    derived = fileNameFromURL(resp->finalURL);
  } else if (auto s = platform::mkdirAll(platform::dirName(path), 0755); !s) {
    return fail(s.error());
  }

  auto created = createPart(path, derived);
  if (!created) return fail(created.error());
  path = std::move(created->path);
  const std::string part = path + kPartSuffix;
  platform::OutFile file = std::move(created->file);
  // Removed while still held: once closed, another run could take the name
  // over, and that run's file must not be the one deleted.
  struct PartCleanup {
    platform::OutFile& f;
    bool placed = false;
    ~PartCleanup() {
      if (!placed) (void)f.discard();
    }
  } cleanup{file};

  // Four 64 KiB buffers: one being read and written while others are hashed.
  HashPipeline hash(4, kReadBuffer);
  int64_t count = 0;
  const auto start = Clock::now();
  auto lastTime = start;
  int64_t lastCount = 0;

  if (src.Size > 0 && total >= 0 && total != src.Size) return fail(sizeMismatch(src.Size, total));
  // The most the body may hold: one byte more is all that is ever read past
  // it, and that byte is refused, never written.
  int64_t bound = 0;
  for (int64_t b : {src.MaxBytes, src.Size, total}) {
    if (b > 0 && (bound == 0 || b < bound)) bound = b;
  }
  std::string head;
  for (;;) {
    if (auto e = ctx.err(); !e) return fail(e.error());
    std::vector<char>& buf = hash.acquire();
    size_t want = buf.size();
    if (bound > 0) {
      want = static_cast<size_t>(std::min(static_cast<int64_t>(want), bound - count + 1));
    }
    auto n = resp->read(buf.data(), want);
    if (!n) return fail(n.error());
    if (*n == 0) break;
    // Checked before the bytes are written: a server that keeps sending
    // (the case a signature exists for) must not fill the disk.
    const int64_t after = count + static_cast<int64_t>(*n);
    if (src.MaxBytes > 0 && after > src.MaxBytes) return fail(tooLarge(src.MaxBytes));
    if (total > 0 && after > total) {
      return fail(fmt::format("服务器发送的内容超过它声明的 {} 字节，已停止下载", total));
    }
    if (head.size() < src.Prefix.size()) {
      head.append(buf.data(), std::min(*n, src.Prefix.size() - head.size()));
      if (!src.Prefix.starts_with(head)) return fail(notAProgram());
    }
    // A source that sends more than the pinned length is wrong already.
    if (src.Size > 0 && after > src.Size) return fail(sizeMismatch(src.Size, after));
    if (auto w = file.write(std::string_view(buf.data(), *n)); !w) return fail(w.error());
    hash.submit(*n);
    count = after;
    const auto now = Clock::now();
    if (now - lastTime >= kProgressSpacing || (total > 0 && count == total)) {
      task::Event ev;
      ev.Type = "progress";
      ev.Stage = "download_progress";
      ev.Message = fmt::format("正在下载 {}", src.Name);
      ev.Percent = total > 0 ? static_cast<double>(count) * 100 / static_cast<double>(total) : 0;
      ev.BytesDone = count;
      ev.BytesTotal = total;
      ev.SpeedBPS = speed(count - lastCount, now - lastTime);
      onEvent(std::move(ev));
      lastTime = now;
      lastCount = count;
    }
  }

  if (auto s = file.sync(); !s) return fail(s.error());
  const std::string digest = hash.finishHex();
  if (head.size() < src.Prefix.size()) return fail(notAProgram());
  if (src.Size > 0 && count != src.Size) return fail(sizeMismatch(src.Size, count));
  if (!src.SHA256.empty() && !equalFoldASCII(src.SHA256, digest)) {
    return fail(fmt::format("SHA-256 校验失败：期望 {}，实际 {}", src.SHA256, digest));
  }
  auto placed = placeDownload(file, path, derived);
  if (!placed) return fail(placed.error());
  path = std::move(*placed);
  cleanup.placed = true;
  if (auto s = file.close(); !s) return fail(s.error());
  // The writer's handle cannot stay open for the program that will run the
  // file (Windows refuses to run a file open for writing), so the file is
  // opened again, held for reading only, and its digest taken once more
  // from that handle: what the caller holds is what was checked.
  auto held = platform::HeldFile::open(path);
  if (!held) return fail(held.error());
  auto again = held->sha256();
  if (!again) return fail(again.error());
  if (hexLower(again->data(), again->size()) != digest) {
    return fail(fmt::format("{} 在校验后被改动，已停止；请重新下载", path));
  }

  task::Event done;
  done.Type = "progress";
  done.Stage = "download_complete";
  done.Message = "下载完成";
  done.Percent = 100;
  done.BytesDone = count;
  done.BytesTotal = total;
  done.SpeedBPS = speed(count, Clock::now() - start);
  onEvent(std::move(done));
  return Outcome{path, src.Name, count, digest, std::move(*held)};
}

Result<Outcome> Download(const Context& ctx, std::string_view outPath,
                         std::chrono::milliseconds timeout, const std::vector<Source>& sources,
                         const platform::http::Client* client, const Callback& onEvent) {
  if (sources.empty()) return fail("没有配置下载源");
  std::unique_ptr<platform::http::Client> own;
  if (!client) {
    own = ownClient(timeout);
    client = own.get();
  }
  std::vector<std::string> failures;
  const size_t n = sources.size();
  for (size_t i = 0; i < n; ++i) {
    const Source& src = sources[i];
    if (auto e = ctx.err(); !e) return fail(e.error());
    if (auto v = validateURL(src.URL); !v) {
      failures.push_back(src.Name + ": " + v.error().message());
      continue;
    }
    task::Event check;
    check.Type = "source";
    check.Stage = "source_check";
    check.Message = fmt::format("尝试下载源 {} ({}/{})", src.Name, i + 1, n);
    onEvent(std::move(check));
    auto got = downloadOne(ctx, *client, outPath, onEvent, src);
    if (got) return got;
    failures.push_back(src.Name + ": " + got.error().message());
    task::Event retry;
    retry.Type = "retry";
    retry.Stage = "retrying";
    retry.Message = "当前下载源失败，尝试备用源";
    retry.Error = got.error().message();
    onEvent(std::move(retry));
  }
  return fail(fmt::format("所有下载源均失败：{}", join(failures, " | ")));
}

}  // namespace qorin::downloader
