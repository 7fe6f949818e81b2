// The mirror route and its fallbacks, on both builds: a recording host whose
// pinned rows point at loopback mirrors, so the download, the checks, the
// confirmation gate and the decision after it run for real while the
// installers and winget are only recorded.
#include "core/mirror.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "catalog/components.h"
#include "core/app.h"
#include "platform/crypto.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/process.h"
#include "support/http_server.h"
#include "support/installer_test_host.h"
#include "support/testutil.h"

namespace qorin::core {
namespace {

using qorin::testing::HttpReply;
using qorin::testing::HttpRequest;
using qorin::testing::HttpServer;
using testhost::Reply;

const std::string kProgram = "MZ" + std::string(5000, 'p') + "end";
const std::string kPackage = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "msi body";
const std::string kErrorPage = "<html>502 Bad Gateway</html>";

class MirrorRouteTest : public testhost::InstallerTest {
 protected:
  MirrorRouteTest()
      : server_([this](const HttpRequest& r) { return serve(r); }),
        temp_({{"TMPDIR", tmp_.file("temp")},
               {"TMP", tmp_.file("temp")},
               {"TEMP", tmp_.file("temp")},
               {"HTTP_PROXY", std::nullopt},
               {"http_proxy", std::nullopt},
               {"NO_PROXY", std::nullopt},
               {"no_proxy", std::nullopt}}) {
    env_.set("QORIN_ASSUME_YES", "1");
  }

  HttpReply serve(const HttpRequest& r) {
    if (r.target.starts_with("/endless/")) {  // a program that never ends
      HttpReply reply = HttpReply::text(200, "MZ" + std::string(16 << 20, 'z'));
      reply.sendContentLength = false;
      reply.chunkSize = 64 * 1024;
      return reply;
    }
    if (r.target.starts_with("/stall/")) {  // stops half way and waits
      HttpReply reply = HttpReply::text(200, "MZ" + std::string(200000, 's'));
      reply.cutAfter = 20000;
      reply.stallMs = 120000;
      return reply;
    }
    auto it = bodies_.find(r.target);
    if (it == bodies_.end()) return HttpReply::text(404, "missing");
    return HttpReply::text(200, it->second);
  }

  // Gives `key` a pinned release whose sources are the loopback paths, in
  // order; the hash is that of `good`, the length too unless `knownSize` is
  // false (as in the shipped rows, where the publishers list no lengths).
  std::string pin(const std::string& key, const std::string& good,
                  const std::vector<std::string>& paths, bool knownSize = true) {
    const catalog::PinnedRelease& row = *catalog::findComponent(key)->pinned;
    MirrorRelease r = mirrorReleaseOf(row);
    r.sources.clear();
    for (size_t i = 0; i < paths.size(); ++i) {
      r.sources.push_back({fmt::format("源{}", i + 1), server_.url(paths[i]),
                           platform::crypto::sha256Hex(good),
                           knownSize ? static_cast<int64_t>(good.size()) : 0,
                           mirrorReleaseOf(row).sources[0].Prefix});
    }
    host_.mirrors[key] = r;
    // Where the route saves it; the fake host finds it there as the real
    // one finds any program named by its full path.
    const std::string file =
        platform::joinPath({platform::tempDir(), "quillmoor-installers", std::string(row.file)});
    host_.onPath[file] = file;
    return file;
  }

  Status install(const std::string& key, std::string input = "") {
    StringReader in(std::move(input));
    App app(host_);
    return app.Install(key, in, out_);
  }

  std::map<std::string, std::string> bodies_;
  HttpServer server_;
  qorin::testing::EnvGuard temp_;
  testhost::Output out_;
};

// The route decision after the mirror: only a declined confirmation stops
// everything; any other failure goes on to winget when it is there.
TEST(AfterMirror, Decisions) {
  struct Case {
    Status result;
    bool winget;
    AfterMirror want;
  } cases[] = {
      {ok(), false, AfterMirror::Done},
      {ok(), true, AfterMirror::Done},
      {fail(errCancelled()), true, AfterMirror::Stop},
      {fail(wrapf("安装未成功：%w", errCancelled())), false, AfterMirror::Stop},
      {fail("下载失败：所有下载源均失败"), true, AfterMirror::UseWinget},
      {fail("下载失败：所有下载源均失败"), false, AfterMirror::NoOtherRoute},
      {fail(Error::exited("命令执行失败：exit status 1603", 1603)), true, AfterMirror::UseWinget},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result ? std::string("ok") : c.result.error().message());
    EXPECT_EQ(afterMirror(c.result, c.winget), c.want);
  }
}

// Source order and the checks of every source, then what is run or tried
// next. A source fails on a wrong hash, a wrong length or an error page; the
// first good one is installed; with none, winget takes over when present.
TEST_F(MirrorRouteTest, SourcesChecksAndFallbacks) {
  bodies_ = {{"/good/a", kProgram},
             {"/good/b", kProgram},
             {"/tampered", "MZ" + std::string(5000, 'x') + "end"},
             {"/short", "MZ" + std::string(10, 'p')},
             {"/page", kErrorPage}};
  struct Case {
    const char* name;
    std::vector<std::string> paths;
    bool winget;
    size_t installerRuns;
    size_t wingetRuns;
    bool installed;
    std::vector<std::string> requested;
  } cases[] = {
      {"no winget, good first mirror", {"/good/a", "/good/b"}, false, 1, 0, true, {"/good/a"}},
      {"winget present, good first mirror", {"/good/a", "/good/b"}, true, 1, 0, true, {"/good/a"}},
      {"hash mismatch on the first mirror, good second",
       {"/tampered", "/good/b"},
       false,
       1,
       0,
       true,
       {"/tampered", "/good/b"}},
      {"all bad, winget present",
       {"/tampered", "/short", "/page", "/gone"},
       true,
       0,
       1,
       true,
       {"/tampered", "/short", "/page", "/gone"}},
      {"all bad, no winget", {"/tampered", "/page"}, false, 0, 0, false, {"/tampered", "/page"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host_.runs.clear();
    host_.onPath.clear();
    out_.clear();
    const size_t before = server_.requestCount();
    if (c.winget) host_.tool("winget");
    const std::string file = pin("git", kProgram, c.paths, /*knownSize=*/false);
    host_.reply(file, {Reply{.effect = [file] {
                  // What runs is the verified file itself.
                  EXPECT_EQ(qorin::testing::readText(file), kProgram);
                }}});
    auto s = install("git");
    EXPECT_EQ(static_cast<bool>(s), c.installed) << (s ? "" : s.error().message());
    EXPECT_EQ(host_.runsOf(file).size(), c.installerRuns);
    EXPECT_EQ(host_.runsOf("winget").size(), c.wingetRuns);
    std::vector<std::string> requested;
    auto reqs = server_.requests();
    for (size_t i = before; i < reqs.size(); ++i) requested.push_back(reqs[i].target);
    EXPECT_EQ(requested, c.requested);
    EXPECT_FALSE(platform::fileExists(file)) << "the downloaded file is removed";
    EXPECT_TRUE(out_.str().starts_with("[提示] 从国内镜像下载 Git for Windows " +
                                       std::string(catalog::findComponent("git")->pinned->version) +
                                       "（已校验 SHA-256）\n"))
        << out_.str();
    if (c.installerRuns == 0 && c.winget) {
      EXPECT_NE(
          out_.str().find("[提示] 国内镜像未能装好 Git for Windows（下载失败：所有下载源均失败"),
          std::string::npos)
          << out_.str();
      EXPECT_NE(out_.str().find("），改用 winget 安装。\n将执行：winget install --id Git.Git"),
                std::string::npos)
          << out_.str();
    }
    if (!c.installed) {
      EXPECT_EQ(
          s.error().message(),
          "Git for Windows 安装未成功：本机未检测到 winget，无法改用其他方式；请从 https://git-scm.com/download/win 下载安装后重试");
      EXPECT_TRUE(out_.str().ends_with(
          "[提示] 国内镜像未能装好 Git for Windows（下载失败：所有下载源均失败：源1: SHA-256 校验失败：期望 " +
          platform::crypto::sha256Hex(kProgram) + "，实际 " +
          platform::crypto::sha256Hex(bodies_["/tampered"]) +
          " | 源2: 下载的内容不是 Windows 安装程序（可能是错误页面））。\n"))
          << out_.str();
    }
    // Download progress never carries a percentage: the desktop pane would
    // read it as the whole task's.
    EXPECT_EQ(out_.str().find('%'), std::string::npos) << out_.str();
  }
}

// The three installers' commands, as the confirmation gate shows and runs
// them, and what follows a successful run.
TEST_F(MirrorRouteTest, EachComponentsInstallCommand) {
  bodies_ = {{"/node.msi", kPackage}, {"/git.exe", kProgram}, {"/python.exe", kProgram}};
  const std::string gitRoot = platform::joinPath({tmp_.file("local"), "Programs", "Git"});
  host_.tool("msiexec");
  struct Case {
    std::string key, path, body;
    std::function<std::string(const std::string& file)> command;
  } cases[] = {
      {"node", "/node.msi", kPackage,
       [](const std::string& file) { return "/fake/bin/msiexec /i " + file + " /qn /norestart"; }},
      {"git", "/git.exe", kProgram,
       [&](const std::string& file) { return file + " -y -o" + gitRoot; }},
      {"python", "/python.exe", kProgram,
       [](const std::string& file) {
         return file +
                " /quiet InstallAllUsers=0 PrependPath=1 Include_launcher=1 "
                "InstallLauncherAllUsers=0 Include_test=0";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    out_.clear();
    host_.runs.clear();
    const std::string file = pin(c.key, c.body, {c.path});
    ASSERT_TRUE(install(c.key)) << out_.str();
    ASSERT_EQ(host_.runs.size(), 1u);
    const auto& run = host_.runs[0];
    EXPECT_EQ(run.program + " " + join(run.args, " "), c.command(file));
    EXPECT_NE(out_.str().find("\n将执行：" + (c.key == "node" ? "msiexec /i " + file : file)),
              std::string::npos)
        << out_.str();
    EXPECT_TRUE(out_.str().ends_with("已通过 --yes 确认。\n安装完成。\n")) << out_.str();
    EXPECT_FALSE(platform::fileExists(file));
  }
  // Git's cmd folder went on the user's PATH, once; the others change no PATH.
  EXPECT_EQ(host_.userPath.value, platform::joinPath(gitRoot, "cmd"));
  EXPECT_EQ(host_.userPathWrites, 1);
}

// msiexec's "restart needed" is an installed package; any other failure of
// an installer removes the file and goes on to winget.
TEST_F(MirrorRouteTest, InstallerEndingAndDeclinedConfirmation) {
  bodies_ = {{"/node.msi", kPackage}};
  host_.tool("msiexec");
  host_.tool("winget");
  pin("node", kPackage, {"/node.msi"});
  host_.reply("msiexec", {Reply{.code = 3010}});
  EXPECT_TRUE(install("node"));
  EXPECT_TRUE(host_.runsOf("winget").empty());

  host_.reply("msiexec", {Reply{.code = 1603}});
  out_.clear();
  EXPECT_TRUE(install("node"));
  EXPECT_NE(
      out_.str().find(
          "[提示] 国内镜像未能装好 Node.js（命令执行失败：exit status 1603），改用 winget 安装。\n"),
      std::string::npos)
      << out_.str();
  EXPECT_EQ(host_.runsOf("winget").size(), 1u);

  // Declined at the gate: nothing else is tried.
  env_.set("QORIN_ASSUME_YES", std::nullopt);
  host_.runs.clear();
  auto s = install("node", "no\n");
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().is(errCancelled()));
  EXPECT_EQ(s.error().message(), "Node.js 安装未成功，可稍后重试：用户取消操作");
  EXPECT_TRUE(host_.runs.empty());
}

// Without winget, a good mirror completes the one-click setup: Node.js from
// the mirror, then Claude Code through npm.
TEST_F(MirrorRouteTest, SetupWithoutWinget) {
  bodies_ = {{"/node.msi", kPackage}};
  host_.tool("msiexec");
  pin("node", kPackage, {"/node.msi"});
  host_.reply("msiexec", {Reply{.effect = [this] { host_.registryTool("npm"); }}});
  host_.reply("/fake/new/npm", {Reply{.effect = [this] { host_.registryTool("claude"); }}});
  StringReader in("");
  App app(host_);
  ASSERT_TRUE(app.Setup(in, out_)) << out_.str();
  EXPECT_EQ(host_.npmInstallsOf("/fake/new/npm").size(), 1u);
  EXPECT_TRUE(out_.str().ends_with("[进度] 一键安装 4/4 (100%) 完成\n")) << out_.str();
}

// A hostile mirror streams a "program" without end: a row without a pinned
// length is bounded by its own limit, the transfer stops there, nothing is
// run and the part file is gone.
TEST_F(MirrorRouteTest, AnEndlessDownloadStopsAtTheRowsLimit) {
  catalog::PinnedRelease row = *catalog::findComponent("python")->pinned;
  const std::string path = "endless/" + std::string(row.file);
  const std::string root = server_.url("");
  const catalog::SitePath at[] = {{catalog::Site::Publisher, path}};
  row.size = 0;
  row.maxBytes = 256 * 1024;
  row.paths = at;
  row.publisherRoot = root;
  host_.mirrors["python"] = mirrorReleaseOf(row);
  const std::string dir = platform::joinPath(platform::tempDir(), "quillmoor-installers");
  const std::string file = platform::joinPath(dir, std::string(row.file));
  host_.onPath[file] = file;

  auto s = install("python");
  ASSERT_FALSE(s);
  EXPECT_NE(out_.str().find("（下载失败：所有下载源均失败：官方网站: 文件超过 262144 "
                            "字节的上限，已停止下载）"),
            std::string::npos)
      << out_.str();
  EXPECT_TRUE(host_.runsOf(file).empty());
  EXPECT_EQ(qorin::testing::filesUnder(dir), std::vector<std::string>{});
}

// A mirror install whose run was ended (killed, or its task cancelled, which
// ends the tree the same way) leaves its part file; the next install replaces
// it. While that run still writes it, the part file is left alone.
TEST_F(MirrorRouteTest, APartFileOfAnEndedRunIsReplaced) {
  bodies_ = {{"/good/a", kProgram}};
  const std::string file = pin("git", kProgram, {"/good/a"});
  platform::Command cmd;
  cmd.program = qorin::testing::qorinExe();
  cmd.args = {"download", server_.url("/stall/git.exe"), "--out", file};
  cmd.in = platform::InMode::Null;
  cmd.out = platform::OutMode::Null;
  cmd.err = platform::OutMode::Null;
  auto child = platform::start(cmd, nullptr, nullptr);
  ASSERT_TRUE(child) << child.error().message();
  const std::string part = file + ".part";
  ASSERT_TRUE(qorin::testing::eventually([&] {
    auto st = platform::stat(part);
    return st && st->size >= 20000;
  }));

  host_.reply(file,
              {Reply{.effect = [file] { EXPECT_EQ(qorin::testing::readText(file), kProgram); }}});
  auto live = install("git");
  ASSERT_FALSE(live);
  EXPECT_NE(out_.str().find(part + " 已存在：可能有另一个下载正在写入它；若没有，请删除它后重试"),
            std::string::npos)
      << out_.str();
  EXPECT_TRUE(host_.runsOf(file).empty());
  EXPECT_EQ(platform::stat(part).value().size, 20000);

  child->kill();
  EXPECT_EQ(child->wait().value_or(0), platform::kKilledExitCode);
  ASSERT_TRUE(platform::fileExists(part));
  out_.clear();
  ASSERT_TRUE(install("git")) << out_.str();
  EXPECT_EQ(host_.runsOf(file).size(), 1u);
  EXPECT_FALSE(platform::fileExists(part));
  EXPECT_FALSE(platform::fileExists(file));
}

// Development rows: a component named in the file gets its sources from
// there; one that is not keeps winget.
TEST(DevMirrorRows, ReadFromTheFile) {
  const catalog::PinnedRelease& git = *catalog::findComponent("git")->pinned;
  auto got = devMirrorRelease(
      R"({"releases":[{"key":"git","version":"9.9.9","file":"PortableGit-test.7z.exe",)"
      R"("sha256":"ab","size":12,"urls":["http://127.0.0.1:1/a","http://127.0.0.1:1/b"]}]})",
      "git", git);
  ASSERT_TRUE(got) << got.error().message();
  ASSERT_TRUE(got->has_value());
  const MirrorRelease& r = **got;
  EXPECT_EQ(r.title, "Git for Windows");
  EXPECT_EQ(r.version, "9.9.9");
  EXPECT_EQ(r.file, "PortableGit-test.7z.exe");
  ASSERT_EQ(r.sources.size(), 2u);
  EXPECT_EQ(r.sources[1].URL, "http://127.0.0.1:1/b");
  EXPECT_EQ(r.sources[1].SHA256, "ab");
  EXPECT_EQ(r.sources[1].Size, 12);
  EXPECT_EQ(r.sources[1].Prefix, "MZ");
  EXPECT_EQ(r.sources[1].MaxBytes, 0) << "the length bounds it";

  // Without a length, a row is bounded by its own limit.
  auto bounded = devMirrorRelease(
      R"({"releases":[{"key":"git","version":"9.9.9","file":"PortableGit-test.7z.exe",)"
      R"("sha256":"ab","maxBytes":999,"urls":["http://127.0.0.1:1/a"]}]})",
      "git", git);
  ASSERT_TRUE(bounded && bounded->has_value());
  EXPECT_EQ((**bounded).sources[0].Size, 0);
  EXPECT_EQ((**bounded).sources[0].MaxBytes, 999);

  auto absent = devMirrorRelease(R"({"releases":[]})", "git", git);
  ASSERT_TRUE(absent);
  EXPECT_FALSE(absent->has_value());
  for (const char* bad :
       {"{", R"({"releases":{}})", R"({"releases":[{"key":"git"}]})",
        R"({"releases":[{"key":"git","version":"1","file":"f","sha256":"a"}]})"}) {
    EXPECT_FALSE(devMirrorRelease(bad, "git", git)) << bad;
  }
}

}  // namespace
}  // namespace qorin::core
