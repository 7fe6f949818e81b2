#include "downloader/downloader.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <optional>
#include <thread>

#include "base/strings.h"
#include "platform/crypto.h"
#include "platform/fs.h"
#include "support/http_server.h"
#include "support/testutil.h"

namespace qorin::downloader {
namespace {

using qorin::testing::EnvGuard;
using qorin::testing::exists;
using qorin::testing::HttpReply;
using qorin::testing::HttpRequest;
using qorin::testing::HttpServer;
using qorin::testing::readText;
using qorin::testing::TempDir;
using qorin::testing::writeText;
using namespace std::chrono_literals;

const std::string kBody = std::string(300000, 'q') + "end";

HttpReply route(const HttpRequest& req) {
  const std::string& t = req.target;
  if (t == "/files/pkg.zip" || t == "/files/v2.bin" || t == "/" || t == "/files/dir/" ||
      t == "/%2e%2e") {
    return HttpReply::text(200, kBody);
  }
  if (t == "/latest") return HttpReply::redirect(302, "/files/v2.bin");
  // "/go/X" sends the client on to "/name/X", which serves the body.
  if (t.starts_with("/go/")) return HttpReply::redirect(302, "/name/" + t.substr(4));
  if (t.starts_with("/name/")) return HttpReply::text(200, kBody);
  if (t == "/missing") return HttpReply::text(404, "not here");
  if (t == "/broken") return HttpReply::text(500, "oops");
  if (t == "/empty") return HttpReply::text(200, "");
  if (t == "/nolength") {
    HttpReply r = HttpReply::text(200, std::string(3000, 'n'));
    r.sendContentLength = false;
    r.chunkSize = 1000;
    r.chunkDelayMs = 300;
    return r;
  }
  if (t == "/drop") {
    HttpReply r = HttpReply::text(200, kBody);
    r.cutAfter = 5000;
    return r;
  }
  if (t == "/slow") {
    HttpReply r = HttpReply::text(200, std::string(20000, 's'));
    r.chunkSize = 500;
    r.chunkDelayMs = 50;
    return r;
  }
  if (t == "/steady") {  // about 3 s in all, never more than 0.2 s without a byte
    HttpReply r = HttpReply::text(200, std::string(15000, 'p'));
    r.chunkSize = 1000;
    r.chunkDelayMs = 200;
    return r;
  }
  if (t == "/stops") {
    HttpReply r = HttpReply::text(200, kBody);
    r.cutAfter = 2000;
    r.stallMs = 20000;
    return r;
  }
  if (t == "/endless" || t == "/announced") {  // far more than any limit below
    HttpReply r = HttpReply::text(200, std::string(4 << 20, 'x'));
    r.sendContentLength = t == "/announced";
    r.chunkSize = 64 * 1024;
    return r;
  }
  return HttpReply::text(500, "unexpected " + t);
}

EnvGuard noProxyEnv() {
  return EnvGuard{{"HTTPS_PROXY", std::nullopt}, {"https_proxy", std::nullopt},
                  {"HTTP_PROXY", std::nullopt},  {"http_proxy", std::nullopt},
                  {"NO_PROXY", std::nullopt},    {"no_proxy", std::nullopt}};
}

// Runs the test inside a fresh current folder, so derived names land there.
class DownloaderTest : public ::testing::Test {
 protected:
  DownloaderTest() : server_(route), oldCwd_(std::filesystem::current_path()) {
    std::filesystem::current_path(std::filesystem::u8path(dir_.path()));
  }
  ~DownloaderTest() override { std::filesystem::current_path(oldCwd_); }

  Result<Outcome> run(std::vector<Source> sources, std::string out = "",
                      const Context& ctx = Context(), std::chrono::milliseconds timeout = 10s) {
    events_.clear();
    return Download(ctx, out, timeout, sources, nullptr,
                    [this](task::Event e) { events_.push_back(std::move(e)); });
  }
  // Downloads `urlPath` without an output path and checks where it landed.
  void expectSavedAs(const std::string& urlPath, const std::string& saved) {
    SCOPED_TRACE(urlPath);
    auto got = run({{"s", server_.url(urlPath), ""}});
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(got->path, saved);
    EXPECT_EQ(readText(dir_.file(saved)), kBody);
  }
  std::vector<std::string> kinds() const {
    std::vector<std::string> k;
    for (const auto& e : events_) {
      if (k.empty() || k.back() != e.Stage || e.Stage != "download_progress") k.push_back(e.Stage);
    }
    return k;
  }
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& e :
         std::filesystem::directory_iterator(std::filesystem::u8path(dir_.path()))) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  EnvGuard env_ = noProxyEnv();
  TempDir dir_;
  HttpServer server_;
  std::filesystem::path oldCwd_;
  std::vector<task::Event> events_;
};

TEST_F(DownloaderTest, FallsBackToSecondSourceAfter404) {
  auto got =
      run({{"主源", server_.url("/missing"), ""}, {"备用", server_.url("/files/pkg.zip"), ""}},
          "out.bin");
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->path, "out.bin");
  EXPECT_EQ(got->source, "备用");
  EXPECT_EQ(got->bytes, static_cast<int64_t>(kBody.size()));
  EXPECT_EQ(got->sha256, platform::crypto::sha256Hex(kBody));
  EXPECT_EQ(readText(dir_.file("out.bin")), kBody);
  EXPECT_EQ(kinds(), (std::vector<std::string>{"source_check", "retrying", "source_check",
                                               "download_progress", "download_complete"}));
  EXPECT_EQ(events_[0].Type, "source");
  EXPECT_EQ(events_[0].Message, "尝试下载源 主源 (1/2)");
  EXPECT_EQ(events_[1].Type, "retry");
  EXPECT_EQ(events_[1].Message, "当前下载源失败，尝试备用源");
  EXPECT_EQ(events_[1].Error, "HTTP 404");
  EXPECT_EQ(events_[2].Message, "尝试下载源 备用 (2/2)");
  // The announced size ends the progress with an exact event, then completion.
  const auto& last = events_[events_.size() - 2];
  EXPECT_EQ(last.Message, "正在下载 备用");
  EXPECT_EQ(last.BytesDone, static_cast<int64_t>(kBody.size()));
  EXPECT_EQ(last.BytesTotal, static_cast<int64_t>(kBody.size()));
  EXPECT_DOUBLE_EQ(last.Percent, 100);
  const auto& done = events_.back();
  EXPECT_EQ(done.Type, "progress");
  EXPECT_EQ(done.Message, "下载完成");
  EXPECT_DOUBLE_EQ(done.Percent, 100);
  EXPECT_EQ(done.BytesDone, static_cast<int64_t>(kBody.size()));
  EXPECT_GT(done.SpeedBPS, 0);
  EXPECT_EQ(leftovers(), std::vector<std::string>{"out.bin"});
}

TEST_F(DownloaderTest, FailureTextsAndEvents) {
  struct Case {
    std::vector<Source> sources;
    std::vector<std::string> stages;
    std::string error;
  } cases[] = {
      {{}, {}, "没有配置下载源"},
      {{{"镜像", server_.url("/broken"), ""}},
       {"source_check", "retrying"},
       "所有下载源均失败：镜像: HTTP 500"},
      {{{"f", "ftp://example.com/a", ""}, {"b", server_.url("/missing"), ""}},
       {"source_check", "retrying"},
       "所有下载源均失败：f: 只允许 HTTP(S) 下载源 | b: HTTP 404"},
      {{{"nohost", "http:///a", ""}, {"rel", "/just/a/path", ""}},
       {},
       "所有下载源均失败：nohost: URL 缺少主机名 | rel: 只允许 HTTP(S) 下载源"},
  };
  for (const auto& c : cases) {
    auto got = run(c.sources, "x.bin");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), c.error);
    EXPECT_EQ(kinds(), c.stages);
  }
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(DownloaderTest, DigestIsCheckedBeforeTheFileIsReplaced) {
  const std::string digest = platform::crypto::sha256Hex(kBody);
  std::string upper = digest;
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  writeText(dir_.file("keep.bin"), "older file");

  auto bad = run({{"s", server_.url("/files/pkg.zip"), std::string(64, '0')}}, "keep.bin");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "所有下载源均失败：s: SHA-256 校验失败：期望 " +
                                       std::string(64, '0') + "，实际 " + digest);
  auto dropped = run({{"s", server_.url("/drop"), ""}}, "keep.bin");
  ASSERT_FALSE(dropped);
  auto blank = run({{"s", server_.url("/files/pkg.zip"), " " + digest}}, "keep.bin");
  ASSERT_FALSE(blank);  // no trimming: a blank makes it differ
  EXPECT_EQ(readText(dir_.file("keep.bin")), "older file");
  EXPECT_EQ(leftovers(), std::vector<std::string>{"keep.bin"});

  auto good = run({{"s", server_.url("/files/pkg.zip"), upper}}, "keep.bin");
  ASSERT_TRUE(good) << good.error().message();
  EXPECT_EQ(good->sha256, digest);
  EXPECT_EQ(readText(dir_.file("keep.bin")), kBody);
}

// A pinned file: every source must give exactly its length and first bytes
// (an error page served with status 200 fails its source), and only a
// source that passes all checks leaves a file behind.
TEST_F(DownloaderTest, PinnedLengthAndFirstBytesFailTheSource) {
  const int64_t size = static_cast<int64_t>(kBody.size());
  struct Case {
    const char* name;
    std::string path;
    int64_t size;
    std::string prefix;
    std::string error;  // "" when the source passes
  } cases[] = {
      {"announced length differs", "/files/pkg.zip", size + 1, "",
       fmt::format("文件大小不符：期望 {} 字节，实际 {} 字节", size + 1, size)},
      {"body shorter than pinned, length unannounced", "/nolength", 3001, "",
       "文件大小不符：期望 3001 字节，实际 3000 字节"},
      {"body longer than pinned, length unannounced", "/nolength", 1500, "",
       "文件大小不符：期望 1500 字节，实际"},
      {"not the expected first bytes", "/files/pkg.zip", 0, "MZ",
       "下载的内容不是 Windows 安装程序（可能是错误页面）"},
      {"empty body with a prefix", "/empty", 0, "MZ",
       "下载的内容不是 Windows 安装程序（可能是错误页面）"},
      {"length and first bytes as pinned", "/files/pkg.zip", size, "qqq", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Source src{"pinned", server_.url(c.path), "", c.size, c.prefix};
    auto got = run({src}, "pinned.bin");
    if (c.error.empty()) {
      ASSERT_TRUE(got) << got.error().message();
      EXPECT_EQ(readText(dir_.file("pinned.bin")), kBody);
      ASSERT_TRUE(platform::removeFile(dir_.file("pinned.bin")));
      continue;
    }
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().message().find("pinned: " + c.error), std::string::npos)
        << got.error().message();
    EXPECT_TRUE(leftovers().empty()) << "a failed source leaves nothing behind";
  }
}

TEST_F(DownloaderTest, NamesDerivedFromTheFinalURLStayInTheCurrentFolder) {
  struct Case {
    std::string path;
    std::string saved;
  } cases[] = {
      {"/files/pkg.zip", "pkg.zip"}, {"/latest", "v2.bin"},           {"/files/dir/", "dir"},
      {"/", "download.bin"},         {"/%2e%2e", "download (1).bin"},
  };
  for (const auto& c : cases) expectSavedAs(c.path, c.saved);
  // Nothing landed beside the folder.
  EXPECT_FALSE(exists(dir_.path() + "/../download.bin.part"));
  EXPECT_EQ(leftovers(), (std::vector<std::string>{"dir", "download (1).bin", "download.bin",
                                                   "pkg.zip", "v2.bin"}));
}

// The server picks the name, so it never picks a file the user already has.
TEST_F(DownloaderTest, DerivedNamesNeverReplaceWhatIsInTheFolder) {
  writeText(dir_.file("important.txt"), "mine");
  writeText(dir_.file("important (1).txt"), "mine too");
  writeText(dir_.file("notes.part"), "someone else's partial file");
  ASSERT_TRUE(platform::mkdirAll(dir_.file("dir.d")));
  struct Case {
    std::string path, saved;
  } cases[] = {
      {"/go/important.txt", "important (2).txt"},
      {"/go/important.txt", "important (3).txt"},
      {"/go/notes", "notes (1)"},
      {"/go/dir.d", "dir (1).d"},
      {"/go/.bashrc", "download.bin"},
      {"/go/.profile", "download (1).bin"},
      {"/go/name2%5C", "name2"},
  };
  for (const auto& c : cases) expectSavedAs(c.path, c.saved);
  EXPECT_EQ(readText(dir_.file("important.txt")), "mine");
  EXPECT_EQ(readText(dir_.file("important (1).txt")), "mine too");
  EXPECT_EQ(readText(dir_.file("notes.part")), "someone else's partial file");

  // A name the user gives is theirs to replace.
  auto named = run({{"s", server_.url("/go/important.txt"), ""}}, "important.txt");
  ASSERT_TRUE(named) << named.error().message();
  EXPECT_EQ(named->path, "important.txt");
  EXPECT_EQ(readText(dir_.file("important.txt")), kBody);
#ifndef _WIN32
  // A link counts as taken even when it leads nowhere: writing through it
  // would create a file wherever it points.
  std::filesystem::create_symlink(dir_.file("elsewhere"),
                                  std::filesystem::u8path(dir_.file("link.txt")));
  auto linked = run({{"s", server_.url("/go/link.txt"), ""}});
  ASSERT_TRUE(linked) << linked.error().message();
  EXPECT_EQ(linked->path, "link (1).txt");
  EXPECT_FALSE(exists(dir_.file("elsewhere")));
#endif
}

// A file that appears under the chosen name while the body is on its way is
// not replaced either: the download moves on to the next number.
TEST_F(DownloaderTest, ANameTakenDuringTheTransferIsNotReplaced) {
  bool planted = false;
  auto got = Download(Context(), "", 10s, {{"s", server_.url("/name/race.txt"), ""}}, nullptr,
                      [&](task::Event e) {
                        if (e.Stage == "download_progress" && !planted) {
                          planted = true;
                          writeText(dir_.file("race.txt"), "arrived meanwhile");
                        }
                      });
  ASSERT_TRUE(got) << got.error().message();
  ASSERT_TRUE(planted);
  EXPECT_EQ(got->path, "race (1).txt");
  EXPECT_EQ(readText(dir_.file("race.txt")), "arrived meanwhile");
  EXPECT_EQ(readText(dir_.file("race (1).txt")), kBody);
  EXPECT_EQ(leftovers(), (std::vector<std::string>{"race (1).txt", "race.txt"}));
}

// A part file under the name the user gave: one still held by its writer is
// never written into or deleted (that transfer is under way); one nobody
// holds was left by a run that ended, and the next run replaces it.
TEST_F(DownloaderTest, APartFileIsReplacedOnlyWhenNobodyHoldsIt) {
  for (bool held : {true, false}) {
    SCOPED_TRACE(held ? "held" : "left behind");
    const std::string part = dir_.file("setup.bin.part");
    platform::OutFile writer;
    if (held) {
      auto w = platform::OutFile::createNew(part);
      ASSERT_TRUE(w) << w.error().message();
      writer = std::move(*w);
      ASSERT_TRUE(writer.write("another run's bytes"));
      ASSERT_TRUE(writer.sync());
    } else {
      writeText(part, "a killed run's bytes");
    }
    auto got = run({{"s", server_.url("/files/pkg.zip"), ""}}, "setup.bin");
    if (held) {
      ASSERT_FALSE(got);
      EXPECT_EQ(
          got.error().message(),
          "所有下载源均失败：s: setup.bin.part 已存在：可能有另一个下载正在写入它；若没有，请删除它后重试");
      EXPECT_EQ(readText(part), "another run's bytes");
      EXPECT_EQ(leftovers(), std::vector<std::string>{"setup.bin.part"});
      ASSERT_TRUE(writer.discard());
    } else {
      ASSERT_TRUE(got) << got.error().message();
      EXPECT_EQ(readText(dir_.file("setup.bin")), kBody);
      EXPECT_EQ(leftovers(), std::vector<std::string>{"setup.bin"});
    }
  }
  // A derived name moves on past a held part file.
  auto w = platform::OutFile::createNew(dir_.file("held.bin.part"));
  ASSERT_TRUE(w) << w.error().message();
  auto derived = run({{"s", server_.url("/name/held.bin"), ""}});
  ASSERT_TRUE(derived) << derived.error().message();
  EXPECT_EQ(derived->path, "held (1).bin");
}

// The finished file is held from the moment its digest is taken from it
// until the caller lets it go: another opener cannot change, replace,
// rename or delete it in between (Windows), and it reads as checked.
TEST_F(DownloaderTest, TheVerifiedFileIsHeldUntilReleased) {
  writeText(dir_.file("other.bin"), "forged");
  auto got =
      run({{"s", server_.url("/files/pkg.zip"), platform::crypto::sha256Hex(kBody)}}, "setup.exe");
  ASSERT_TRUE(got) << got.error().message();
  const std::string file = dir_.file("setup.exe");
  std::string seen;
  ASSERT_TRUE(got->held.readAll([&](std::string_view piece) { seen += piece; }));
  EXPECT_EQ(seen, kBody);
#ifdef _WIN32
  EXPECT_FALSE(platform::writeFile(file, "changed"));
  EXPECT_FALSE(platform::removeFile(file));
  EXPECT_FALSE(platform::renameReplace(dir_.file("other.bin"), file));
  EXPECT_FALSE(platform::renameReplace(file, dir_.file("moved.exe")));
  EXPECT_FALSE(platform::OutFile::takeOver(file));
#endif
  EXPECT_EQ(readText(file), kBody);
  got->held.close();
  EXPECT_TRUE(platform::removeFile(file));  // released
}

// Two runs deriving one name at the same moment: each ends with a file of
// its own that holds exactly the bytes whose digest it reports.
TEST_F(DownloaderTest, TwoRunsOfOneDerivedNameEachKeepTheirOwnBytes) {
  const std::string bodyA(512 * 1024, 'a'), bodyB(512 * 1024, 'b');
  auto source = [](const std::string& body) {
    return [body](const HttpRequest&) {
      HttpReply r = HttpReply::text(200, body);
      r.chunkSize = 64 * 1024;
      return r;
    };
  };
  HttpServer a(source(bodyA)), b(source(bodyB));
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::optional<Result<Outcome>> gotA, gotB;
    auto fetch = [](const HttpServer& from) {
      return Download(Context(), "", 10s, {{"s", from.url("/setup.bin"), ""}}, nullptr,
                      [](task::Event) {});
    };
    std::thread other([&] { gotB.emplace(fetch(b)); });
    gotA.emplace(fetch(a));
    other.join();
    ASSERT_TRUE(*gotA) << gotA->error().message();
    ASSERT_TRUE(*gotB) << gotB->error().message();
    EXPECT_NE((*gotA)->path, (*gotB)->path);
    EXPECT_EQ((*gotA)->sha256, platform::crypto::sha256Hex(bodyA));
    EXPECT_EQ((*gotB)->sha256, platform::crypto::sha256Hex(bodyB));
    EXPECT_EQ(readText(dir_.file((*gotA)->path)), bodyA);
    EXPECT_EQ(readText(dir_.file((*gotB)->path)), bodyB);
    gotA.reset();  // lets the finished files go
    gotB.reset();
    for (const auto& name : leftovers()) ASSERT_TRUE(platform::removeFile(dir_.file(name)));
  }
}

// A limit stops the transfer as soon as the body passes it, whether or not
// the server announced its length; nothing beyond it reaches the disk.
TEST_F(DownloaderTest, ABodyPastItsLimitIsStoppedOnTheWay) {
  for (const char* path : {"/endless", "/announced"}) {
    SCOPED_TRACE(path);
    Source src{"签名", server_.url(path), ""};
    src.MaxBytes = 4096;
    auto got = run({src}, "x.sig");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(),
              "所有下载源均失败：签名: 文件超过 4096 字节的上限，已停止下载");
    for (const auto& e : events_) EXPECT_LE(e.BytesDone, 4096) << e.Stage;
    EXPECT_TRUE(leftovers().empty());
  }
  // A pinned length bounds the body as tightly: the first byte past it
  // ends the transfer, whether or not the length was announced.
  for (const char* path : {"/endless", "/announced"}) {
    SCOPED_TRACE(path);
    Source src{"镜像", server_.url(path), "", 4096};
    auto got = run({src}, "x.exe");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(),
              std::string(path) == "/endless"
                  ? "所有下载源均失败：镜像: 文件大小不符：期望 4096 字节，实际 4097 字节"
                  : "所有下载源均失败：镜像: 文件大小不符：期望 4096 字节，实际 4194304 字节");
    for (const auto& e : events_) EXPECT_LE(e.BytesDone, 4096) << e.Stage;
    EXPECT_TRUE(leftovers().empty());
  }
  Source fits{"s", server_.url("/files/pkg.zip"), ""};
  fits.MaxBytes = static_cast<int64_t>(kBody.size());
  auto got = run({fits}, "fits.bin");
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(readText(dir_.file("fits.bin")), kBody);
}

TEST(FileNameFromURL, OnlyPlainNamesAreUsed) {
  struct Case {
    std::string url;
    std::string want;
  } cases[] = {
      {"http://h/a/b.zip?x=1#f", "b.zip"},
      {"http://h/a/dir//", "dir"},
      {"http://h", "download.bin"},
      {"http://h///", "download.bin"},
      {"http://h/a/.", "download.bin"},
      {"http://h/a/..", "download.bin"},
      {"http://h/%2e%2e", "download.bin"},
      {"http://h/a%2Fb", "download.bin"},
      {"http://h/a%5Cb", "download.bin"},
      {"http://h/..%5C..%5Cevil.exe", "download.bin"},
      {"http://h/C:evil.exe", "download.bin"},
      {"http://h/x%00y", "download.bin"},
      {"http://h/x%0Ay", "download.bin"},
      {"http://h/a\\b.txt", "b.txt"},
      {"http://h/%E5%AE%89%E8%A3%85%E5%8C%85.msi", "安装包.msi"},
      {"http://h/bad%zz", "download.bin"},
      {"http://h/a/name2%5C", "name2"},
      {"http://h/a/name2%2F%5C/", "name2"},
      {"http://h/a/%5C", "download.bin"},
      {"http://h/.bashrc", "download.bin"},
      {"http://h/%2Enpmrc", "download.bin"},
      {"http://h/.config/", "download.bin"},
      {"http://h/.../", "download.bin"},
  };
  for (const auto& c : cases) EXPECT_EQ(fileNameFromURL(c.url), c.want) << c.url;

  struct NameCase {
    std::string name;
    bool posixOK, windowsOK;
  } names[] = {
      {"setup.exe", true, true}, {"CON", true, false},      {"nul.txt", true, false},
      {"com1", true, false},     {"Lpt9.log", true, false}, {"console", true, true},
      {"a?b", true, false},      {"name.", true, false},    {"a:b", false, false},
      {"..", false, false},      {"a\tb", false, false},    {"", false, false},
  };
  for (const auto& n : names) {
    EXPECT_EQ(isPlainFileName(n.name, false), n.posixOK) << n.name;
    EXPECT_EQ(isPlainFileName(n.name, true), n.windowsOK) << n.name;
  }
#ifdef _WIN32
  EXPECT_EQ(fileNameFromURL("http://h/files/NUL"), "download.bin");
#endif
}

TEST_F(DownloaderTest, UnannouncedAndEmptyBodies) {
  auto got = run({{"s", server_.url("/nolength"), ""}}, "n.bin");
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->bytes, 3000);
  ASSERT_GE(events_.size(), 3u);
  for (size_t i = 1; i + 1 < events_.size(); ++i) {
    EXPECT_EQ(events_[i].Stage, "download_progress");
    EXPECT_EQ(events_[i].Percent, 0);
    EXPECT_EQ(events_[i].BytesTotal, -1);
  }
  EXPECT_EQ(events_.back().Stage, "download_complete");
  EXPECT_EQ(events_.back().Percent, 100);
  EXPECT_EQ(events_.back().BytesTotal, -1);

  auto empty = run({{"s", server_.url("/empty"), ""}}, "e.bin");
  ASSERT_TRUE(empty) << empty.error().message();
  EXPECT_EQ(kinds(), (std::vector<std::string>{"source_check", "download_complete"}));
  EXPECT_EQ(events_.back().BytesDone, 0);
  EXPECT_EQ(empty->sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_TRUE(exists(dir_.file("e.bin")));
}

TEST_F(DownloaderTest, CancellingDuringFirstSourceStopsEverything) {
  Context ctx;
  std::thread canceller([ctx] {
    std::this_thread::sleep_for(400ms);
    ctx.cancel();
  });
  writeText(dir_.file("out.bin"), "older file");
  auto got = run({{"a", server_.url("/slow"), ""}, {"b", server_.url("/files/pkg.zip"), ""}},
                 "out.bin", ctx);
  canceller.join();
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().is(errCancelled())) << got.error().message();
  EXPECT_EQ(kinds().front(), "source_check");
  EXPECT_EQ(events_.back().Stage, "retrying");
  for (const auto& r : server_.requests()) EXPECT_NE(r.target, "/files/pkg.zip");
  EXPECT_EQ(readText(dir_.file("out.bin")), "older file");
  EXPECT_EQ(leftovers(), std::vector<std::string>{"out.bin"});
}

TEST_F(DownloaderTest, ProgressIsSpacedOutOverASlowBody) {
  auto got = run({{"s", server_.url("/slow"), ""}}, "slow.bin");
  ASSERT_TRUE(got) << got.error().message();
  // 40 pieces over about 2 s would give 40 events without the spacing.
  std::vector<int64_t> done;
  for (const auto& e : events_) {
    if (e.Stage == "download_progress") done.push_back(e.BytesDone);
  }
  ASSERT_FALSE(done.empty());
  EXPECT_EQ(done.back(), 20000);
  EXPECT_LT(done.size(), 20u);
  for (size_t i = 1; i < done.size(); ++i) EXPECT_GT(done[i], done[i - 1]);
}

// The time limit of the downloader's own client bounds each silence of the
// body, not the transfer: a body that keeps coming for three times the limit
// arrives, one that stops fails with the time-out and leaves nothing behind.
TEST_F(DownloaderTest, LimitIsOnSilenceNotOnTheWholeTransfer) {
  auto steady = run({{"s", server_.url("/steady"), ""}}, "steady.bin", Context(), 1s);
  ASSERT_TRUE(steady) << steady.error().message();
  EXPECT_EQ(steady->bytes, 15000);
  EXPECT_EQ(readText(dir_.file("steady.bin")), std::string(15000, 'p'));

  auto stopped = run({{"s", server_.url("/stops"), ""}}, "stopped.bin", Context(), 1s);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().message(), "所有下载源均失败：s: Get " + quote(server_.url("/stops")) +
                                           ": 请求超时（连续 1 秒没有收到任何数据）");
  EXPECT_EQ(events_.back().Stage, "retrying");
  EXPECT_EQ(leftovers(), std::vector<std::string>{"steady.bin"});
  server_.stop();
}

}  // namespace
}  // namespace qorin::downloader
