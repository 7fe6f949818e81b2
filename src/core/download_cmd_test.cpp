#include <gtest/gtest.h>

#include <filesystem>

#include "core/app.h"
#include "platform/crypto.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "support/http_server.h"
#include "support/testutil.h"
#include "task/task.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
extern char** environ;
#endif

namespace qorin::core {
namespace {

using qorin::testing::EnvGuard;
using qorin::testing::exists;
using qorin::testing::HttpReply;
using qorin::testing::HttpRequest;
using qorin::testing::HttpServer;
using qorin::testing::readText;
using qorin::testing::TempDir;
using namespace std::chrono_literals;

const std::string kBody(5000, 'b');

HttpReply route(const HttpRequest& req) {
  if (req.target == "/pkg/tool.zip" || req.target == "/") return HttpReply::text(200, kBody);
  if (req.target == "/nolength") {
    HttpReply r = HttpReply::text(200, std::string(3000, 'n'));
    r.sendContentLength = false;
    r.chunkSize = 1000;
    r.chunkDelayMs = 300;
    return r;
  }
  if (req.target == "/slow") {
    HttpReply r = HttpReply::text(200, std::string(100000, 's'));
    r.chunkSize = 1000;
    r.chunkDelayMs = 100;
    return r;
  }
  if (req.target == "/stall") {  // a transfer that stops half way and waits
    HttpReply r = HttpReply::text(200, std::string(200000, 's'));
    r.cutAfter = 20000;
    r.stallMs = 120000;
    return r;
  }
  return HttpReply::text(404, "");
}

class DownloadCommandTest : public ::testing::Test {
 protected:
  DownloadCommandTest() : server_(route), oldCwd_(std::filesystem::current_path()) {
    std::filesystem::current_path(std::filesystem::u8path(dir_.path()));
  }
  ~DownloadCommandTest() override { std::filesystem::current_path(oldCwd_); }

  Status download(const std::string& url, const std::string& outFile, const std::string& sha) {
    out_ = std::make_unique<StringWriter>();
    App app;
    return app.Download(Context(), url, outFile, sha, *out_);
  }

  EnvGuard env_{{"HTTP_PROXY", std::nullopt}, {"http_proxy", std::nullopt}};
  TempDir dir_;
  HttpServer server_;
  std::filesystem::path oldCwd_;
  std::unique_ptr<StringWriter> out_ = std::make_unique<StringWriter>();
};

TEST_F(DownloadCommandTest, PrintsSourceProgressAndSummary) {
  const std::string digest = platform::crypto::sha256Hex(kBody);
  std::string upper = digest;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_TRUE(download(server_.url("/pkg/tool.zip"), "sub/out.bin", upper));
  EXPECT_EQ(out_->str(),
            "尝试下载源 指定下载地址 (1/1)\n"
            "\rdownload_progress: 100.0% (5000/5000 bytes)"
            "\rdownload_complete: 100.0% (5000/5000 bytes)\n"
            "下载完成：sub/out.bin (5000 bytes, SHA-256 " +
                digest + ")\n");
  EXPECT_EQ(readText(dir_.file("sub/out.bin")), kBody);
}

TEST_F(DownloadCommandTest, UnannouncedSizePrintsByteCounts) {
  ASSERT_TRUE(download(server_.url("/nolength"), "", ""));
  const std::string out = out_->str();
  EXPECT_TRUE(out.starts_with("尝试下载源 指定下载地址 (1/1)\n\rdownload_progress: ")) << out;
  EXPECT_NE(out.find("\rdownload_complete: 3000 bytes\n下载完成：nolength (3000 bytes, SHA-256 "),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find('%'), std::string::npos) << out;
  EXPECT_TRUE(exists(dir_.file("nolength")));
}

TEST_F(DownloadCommandTest, Failures) {
  struct Case {
    std::string url, sha, error, output;
  } cases[] = {
      {server_.url("/pkg/tool.zip"), std::string(64, 'f'),
       "所有下载源均失败：指定下载地址: SHA-256 校验失败：期望 " + std::string(64, 'f') +
           "，实际 " + platform::crypto::sha256Hex(kBody),
       "尝试下载源 指定下载地址 (1/1)\n"
       "\rdownload_progress: 100.0% (5000/5000 bytes)当前下载源失败，尝试备用源\n"},
      {server_.url("/gone"), "", "所有下载源均失败：指定下载地址: HTTP 404",
       "尝试下载源 指定下载地址 (1/1)\n当前下载源失败，尝试备用源\n"},
      {"ftp://example.com/a.zip", "", "所有下载源均失败：指定下载地址: 只允许 HTTP(S) 下载源", ""},
      {"/bare/path.zip", "", "所有下载源均失败：指定下载地址: 只允许 HTTP(S) 下载源", ""},
  };
  for (const auto& c : cases) {
    auto s = download(c.url, "out.bin", c.sha);
    ASSERT_FALSE(s) << c.url;
    EXPECT_EQ(s.error().message(), c.error);
    EXPECT_EQ(out_->str(), c.output);
  }
  // A bare host without a scheme fails the request-URI parse before any output.
  auto bare = download("example.com/a.zip", "", "");
  ASSERT_FALSE(bare);
  EXPECT_EQ(out_->str(), "");
  EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::u8path(dir_.path())));
}

TEST_F(DownloadCommandTest, DerivedNamesAndTheAppSink) {
  std::vector<task::Event> events;
  task::FuncSink sink([&](task::Event e) { events.push_back(std::move(e)); });
  App app;
  app.sink = &sink;
  ASSERT_TRUE(app.Download(Context(), server_.url("/"), "", "", *out_));
  EXPECT_EQ(out_->str(), "\n下载完成：download.bin (5000 bytes, SHA-256 " +
                             platform::crypto::sha256Hex(kBody) + ")\n");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().Message, "尝试下载源 指定下载地址 (1/1)");
  EXPECT_EQ(events.back().Stage, "download_complete");
  ASSERT_TRUE(download(server_.url("/pkg/tool.zip"), "", ""));
  EXPECT_EQ(readText(dir_.file("tool.zip")), kBody);
}

// The console program end to end.
TEST_F(DownloadCommandTest, ConsoleProgramDownloads) {
  platform::Command cmd;
  cmd.program = qorin::testing::qorinExe();
  cmd.args = {"download", server_.url("/pkg/tool.zip"), "--out", "saved.zip"};
  cmd.dir = dir_.path();
  cmd.in = platform::InMode::Null;
  cmd.out = platform::OutMode::Capture;
  cmd.err = platform::OutMode::Capture;
  auto r = platform::run(cmd);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->code, 0u) << r->errOutput;
  EXPECT_NE(r->output.find(
                "\rdownload_complete: 100.0% (5000/5000 bytes)\n下载完成：saved.zip (5000 bytes"),
            std::string::npos)
      << r->output;
  EXPECT_EQ(readText(dir_.file("saved.zip")), kBody);
}

// The console program writing big.bin.part, stopped mid-transfer: while it
// runs its part file is left alone, and once it has been killed (the way the
// desktop's cancel ends a task's whole tree) the next run replaces it.
TEST_F(DownloadCommandTest, APartFileOfAKilledRunIsReplacedAndALiveOneIsNot) {
  platform::Command cmd;
  cmd.program = qorin::testing::qorinExe();
  cmd.args = {"download", server_.url("/stall"), "--out", "big.bin"};
  cmd.dir = dir_.path();
  cmd.in = platform::InMode::Null;
  cmd.out = platform::OutMode::Null;
  cmd.err = platform::OutMode::Null;
  auto child = platform::start(cmd, nullptr, nullptr);
  ASSERT_TRUE(child) << child.error().message();
  const std::string part = dir_.file("big.bin.part");
  ASSERT_TRUE(qorin::testing::eventually([&] {
    auto st = platform::stat(part);
    return st && st->size >= 20000;
  }));

  auto live = download(server_.url("/pkg/tool.zip"), "big.bin", "");
  ASSERT_FALSE(live);
  EXPECT_EQ(
      live.error().message(),
      "所有下载源均失败：指定下载地址: big.bin.part 已存在：可能有另一个下载正在写入它；若没有，请删除它后重试");
  EXPECT_EQ(platform::stat(part).value().size, 20000);

  child->kill();
  EXPECT_EQ(child->wait().value_or(0), platform::kKilledExitCode);
  ASSERT_TRUE(exists(part)) << "a killed run cleans nothing up";
  auto next = download(server_.url("/pkg/tool.zip"), "big.bin", "");
  ASSERT_TRUE(next) << next.error().message();
  EXPECT_EQ(readText(dir_.file("big.bin")), kBody);
  EXPECT_FALSE(exists(part));
}

#ifndef _WIN32
// Ctrl+C cancels the transfer instead of killing the program, and the
// partial file goes with it.
TEST_F(DownloadCommandTest, InterruptCancelsAndRemovesPartialFile) {
  const std::string exe = qorin::testing::qorinExe();
  const std::string url = server_.url("/slow");
  std::vector<std::string> args = {exe, "download", url, "--out", "big.bin"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  const std::string errFile = dir_.file("stderr.txt");
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&fa);
  // Wait until the transfer is under way.
  for (int i = 0; i < 200 && !exists(dir_.file("big.bin.part")); ++i)
    std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(exists(dir_.file("big.bin.part")));
  kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by the signal instead of cancelling";
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string err = readText(errFile);
  EXPECT_TRUE(err.starts_with("错误： 所有下载源均失败：指定下载地址: ")) << err;
  EXPECT_TRUE(err.ends_with("操作已取消\n")) << err;
  EXPECT_FALSE(exists(dir_.file("big.bin.part")));
  EXPECT_FALSE(exists(dir_.file("big.bin")));
}
#endif

}  // namespace
}  // namespace qorin::core
