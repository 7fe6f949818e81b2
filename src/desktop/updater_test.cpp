#include "desktop/updater.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "base/strings.h"
#include "desktop/updater_test_hooks.h"
#include "platform/crypto.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "support/http_server.h"

namespace qorin::desktop {
namespace {

using namespace std::chrono_literals;
using testing::HttpReply;
using testing::HttpRequest;
using testing::HttpServer;

const std::string kPackage = "MSI package bytes";
// A throwaway P-256 key pair made with openssl for these tests, and the
// signatures (r then s) of kPackage's digest by it and by another key.
const std::string kKeyHex =
    "18546972627252f4d47ef1aeb46ad1b9201000a9b1e90115e8c1f2946c445b22"
    "040eb588bbc7c7239c3d72d8e3655fed2b2c7298c3633d9e1a1f99998eed3624";
const std::string kSignatureHex =
    "683423523EDCCA4E6AED2B19F5EF2742AF96FF79D659F19C4C0C15D644E93670"
    "53BBDCEC9D75E31E3B01BFE7D0A9952FA8EC9560C6FBAA1936D28805E8D15387";
const std::string kOtherKeySignatureHex =
    "B4377E5A7E0DFD444EC00778EAEF20EDF7C4974F718A55BF894E7B53EB6E1277"
    "757CF9683916B5B8406E25BB29F2DDDEA1C4FA2DB67ABE950BF4CDCC90ECAB0E";
std::string unhex(std::string_view h) { return platform::crypto::decodeHex(h).value(); }

TEST(Updater, VersionTextsThatMayBecomeFileNames) {
  for (const char* v : {"0.2.0", "1.10.3-beta", "V2", "2024.1"})
    EXPECT_TRUE(isSafeVersionText(v)) << v;
  for (const char* v : {"", "..", "1..2", "..\\..\\evil", "1.0/../x", "1.0\\x", "1.0 ", "1.0:x",
                        "版本1", "a\nb", "1.0*"}) {
    EXPECT_FALSE(isSafeVersionText(v)) << v;
  }
  EXPECT_EQ(installerArgs("C:\\T\\qorin-0.2.0.msi"),
            (std::vector<std::string>{"/i", "C:\\T\\qorin-0.2.0.msi", "/qb", "/norestart"}));
}

// The flow with a local server for the package and recording hooks.
class UpdateFlow : public ::testing::Test, protected RecordedUpdate {
 protected:
  UpdateFlow()
      : server_([this](const HttpRequest& r) {
          std::lock_guard<std::mutex> lock(mu_);
          if (r.target.ends_with(".sig")) return signatureReply_;
          return HttpReply::text(200, kPackage);
        }) {
    offer(update::Info{"0.2.0", 2, server_.url("/qorin.msi"), platform::crypto::sha256Hex(kPackage),
                       ""});
  }
  void offer(Result<update::Info> info) {
    hooks.check = [info](int64_t) { return info; };
  }
  void serveSignature(HttpReply reply) {
    std::lock_guard<std::mutex> lock(mu_);
    signatureReply_ = std::move(reply);
  }

  // Before the server, whose thread reads them until it is gone.
  std::mutex mu_;
  HttpReply signatureReply_ = HttpReply::text(404, "no signature");
  HttpServer server_;
};

TEST_F(UpdateFlow, VerifiedPackageIsInstalledAndTheProgramCloses) {
  checkForUpdate(hooks);
  const std::string target = platform::joinPath(temp.path(), "qorin-0.2.0.msi");
  EXPECT_EQ(installed, std::vector<std::string>{target});
  EXPECT_EQ(installedBytes, kPackage);
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(pane, (std::vector<std::string>{"[提示] 发现新版本 v0.2.0，正在后台下载……\r\n",
                                            "[提示] 新版本下载完成，即将自动安装并重启。\r\n"}));
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(),
            "检查更新：POST https://backend.example/api/update/check 当前 0.1.0(code 1)");
  EXPECT_NE(logText().find("%"), std::string::npos) << logText();  // download events are logged
  EXPECT_EQ(tempEntries(),
            std::vector<std::string>{"qorin-0.2.0.msi"});  // the package stays for msiexec
}

TEST_F(UpdateFlow, WrongDigestSkipsTheUpdateAndLeavesNothingBehind) {
  offer(update::Info{"0.2.0", 2, server_.url("/qorin.msi"), std::string(64, 'a'), ""});
  checkForUpdate(hooks);
  EXPECT_TRUE(installed.empty());
  EXPECT_EQ(quits, 0);
  EXPECT_EQ(pane, (std::vector<std::string>{"[提示] 发现新版本 v0.2.0，正在后台下载……\r\n",
                                            "[提示] 新版本下载失败，本次跳过升级。\r\n"}));
  EXPECT_NE(logText().find("新版本安装包下载失败，本次不升级：SHA-256 校验失败"), std::string::npos)
      << logText();
  EXPECT_TRUE(tempEntries().empty());
}

TEST_F(UpdateFlow, NothingIsFetchedWithoutAFullDigestOrWithAnUnsafeVersion) {
  struct Case {
    std::string version;
    std::string digest;
  } cases[] = {{"0.2.0", ""},
               {"0.2.0", "   "},
               {"0.2.0", "abc"},
               {"..", platform::crypto::sha256Hex(kPackage)},
               {"..\\..\\Startup\\x", platform::crypto::sha256Hex(kPackage)},
               {"0.2.0/../../x", platform::crypto::sha256Hex(kPackage)}};
  for (const auto& c : cases) {
    log.clear();
    offer(update::Info{c.version, 2, server_.url("/qorin.msi"), c.digest, ""});
    checkForUpdate(hooks);
    EXPECT_NE(logText().find("检查失败（忽略）："), std::string::npos)
        << c.version << " " << logText();
  }
  EXPECT_EQ(server_.requestCount(), 0u);
  EXPECT_TRUE(pane.empty());
  EXPECT_TRUE(installed.empty());
  EXPECT_TRUE(tempEntries().empty());
}

TEST_F(UpdateFlow, DecisionAndBackendFailuresOnlyLog) {
  offer(fail("升级接口数据不完整"));
  checkForUpdate(hooks);
  EXPECT_EQ(log.back(), "检查失败（忽略）：升级接口数据不完整");

  // Version codes decide when both are known, even against a lower text.
  offer(update::Info{"0.0.9", 2, server_.url("/qorin.msi"), platform::crypto::sha256Hex(kPackage),
                     ""});
  hooks.versionCode = 2;
  checkForUpdate(hooks);
  EXPECT_EQ(log.back(), "已是最新版本 0.1.0");
  EXPECT_EQ(server_.requestCount(), 0u);
  EXPECT_TRUE(pane.empty());

  hooks.versionCode = 1;
  checkForUpdate(hooks);
  EXPECT_EQ(installed.size(), 1u);
  EXPECT_EQ(quits, 1);
}

TEST_F(UpdateFlow, InstallerThatCannotStartKeepsTheProgramRunning) {
  installerResult = fail("找不到 msiexec");
  hooks.log = nullptr;  // no log file: the notices still reach the pane
  checkForUpdate(hooks);
  EXPECT_EQ(quits, 0);
  EXPECT_EQ(pane.back(), "[提示] 自动安装未成功，请稍后手动升级。\r\n");
}

TEST_F(UpdateFlow, WithoutAKeyThePackageIsCheckedByDigestOnly) {
  checkForUpdate(hooks);
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(server_.requestCount(), 1u);  // no signature is asked for
  EXPECT_NE(logText().find("升级包仅按 SHA-256 摘要校验"), std::string::npos) << logText();
#ifdef _WIN32
  EXPECT_FALSE(removableAtStart) << "held from the download's check on";
#endif
}

TEST_F(UpdateFlow, SignedPackageIsInstalledAndHeldUntilTheInstallerStarted) {
  hooks.publicKeyHex = kKeyHex;
  serveSignature(HttpReply::text(200, unhex(kSignatureHex)));
  checkForUpdate(hooks);
  EXPECT_EQ(installedBytes, kPackage);
  EXPECT_EQ(quits, 1);
  EXPECT_NE(logText().find("升级包签名校验通过"), std::string::npos) << logText();
  EXPECT_EQ(logText().find("仅按 SHA-256"), std::string::npos) << logText();
#ifdef _WIN32
  EXPECT_FALSE(removableAtStart);
#endif
  // Only the package is left for msiexec; the signature file is gone.
  EXPECT_EQ(tempEntries(), std::vector<std::string>{"qorin-0.2.0.msi"});
}

TEST_F(UpdateFlow, PackageWithoutAValidSignatureIsRefusedLikeADigestMismatch) {
  const std::string sig = unhex(kSignatureHex);
  struct Case {
    const char* name;
    HttpReply reply;
    std::string key;
    const char* reason;
  } cases[] = {
      {"missing", HttpReply::text(404, "not here"), kKeyHex, "下载签名失败"},
      {"another key's", HttpReply::text(200, unhex(kOtherKeySignatureHex)), kKeyHex,
       "签名与升级包不符"},
      {"short", HttpReply::text(200, sig.substr(0, 63)), kKeyHex,
       "签名长度应为 64 字节，实际为 63 字节"},
      {"long", HttpReply::text(200, sig + "x"), kKeyHex, "签名长度应为 64 字节，实际为 65 字节"},
      {"empty", HttpReply::text(200, ""), kKeyHex, "签名长度应为 64 字节，实际为 0 字节"},
      // Stopped once past 4,096 bytes, not after the whole file is on disk.
      {"huge", HttpReply::text(200, std::string(4 << 20, 's')), kKeyHex,
       "下载签名失败：文件超过 4096 字节的上限，已停止下载"},
      {"bad build key", HttpReply::text(200, sig), "zz", "升级签名公钥无效"},
  };
  for (const auto& c : cases) {
    log.clear();
    pane.clear();
    hooks.publicKeyHex = c.key;
    serveSignature(c.reply);
    checkForUpdate(hooks);
    EXPECT_TRUE(installed.empty()) << c.name;
    EXPECT_EQ(quits, 0) << c.name;
    // Refused, not a failed download, and said so.
    EXPECT_EQ(pane.back(), "[提示] 新版本安装包未通过签名校验，已拒绝安装，本次跳过升级。\r\n")
        << c.name;
    EXPECT_NE(logText().find("签名校验失败，已拒绝该安装包："), std::string::npos)
        << c.name << logText();
    EXPECT_EQ(logText().find("忽略"), std::string::npos) << c.name << logText();
    EXPECT_NE(logText().find(c.reason), std::string::npos) << c.name << ": " << logText();
    EXPECT_TRUE(tempEntries().empty()) << c.name;
  }
}

TEST_F(UpdateFlow, AFailedInstallIsNotStartedAgainForADay) {
  hooks.attemptRecord = platform::joinPath(temp.path(), "data-update.json");
  hooks.tempDir = platform::joinPath(temp.path(), "tmp");
  ASSERT_TRUE(platform::mkdirAll(hooks.tempDir));
  hooks.downloadPageURL = "https://example.invalid/download";
  checkForUpdate(hooks);
  ASSERT_EQ(quits, 1);
  auto recorded = decodeAttempt(platform::readFile(hooks.attemptRecord).value_or(""));
  ASSERT_TRUE(recorded);
  EXPECT_EQ(recorded->version, "0.2.0");
  EXPECT_EQ(recorded->versionCode, 2);
  EXPECT_EQ(recorded->attemptedAt, now);

  // The same update offered again at the next start: what happens by age.
  struct Case {
    int64_t age;
    bool skipped;
  } cases[] = {{60, true}, {24 * 3600 - 1, true}, {24 * 3600, false}, {-3600, false}};
  for (const auto& c : cases) {
    ASSERT_TRUE(platform::writeFile(hooks.attemptRecord, encodeAttempt({"0.2.0", 2, now - c.age})));
    const size_t requests = server_.requestCount();
    pane.clear();
    log.clear();
    quits = 0;
    checkForUpdate(hooks);
    EXPECT_EQ(server_.requestCount() == requests, c.skipped) << c.age;
    EXPECT_EQ(quits, c.skipped ? 0 : 1) << c.age;
    if (c.skipped) {
      EXPECT_NE(logText().find("跳过升级：上次自动安装 v0.2.0(code 2) 未完成"), std::string::npos)
          << logText();
      EXPECT_EQ(
          pane,
          std::vector<std::string>{
              "[提示] 上次自动升级未完成。请打开下载页面 https://example.invalid/download 下载新版本，关闭本程序后手动安装。\r\n"});
    }
  }
  // A newer version than the one that failed is tried at once; so is
  // everything when the record is unreadable.
  for (const std::string& record :
       {encodeAttempt({"0.2.0", 1, now}), std::string("{\"version\":")}) {
    ASSERT_TRUE(platform::writeFile(hooks.attemptRecord, record));
    quits = 0;
    checkForUpdate(hooks);
    EXPECT_EQ(quits, 1) << record;
  }
}

// The log tells in words what happened to the update: no event names, no
// "every source failed" for its one source.
TEST_F(UpdateFlow, LogLinesSayWhatHappened) {
  hooks.publicKeyHex = kKeyHex;
  serveSignature(HttpReply::text(404, "not here"));
  checkForUpdate(hooks);
  const std::string text = logText();
  for (const char* raw : {"source_check", "download_progress", "download_complete", "retrying",
                          "所有下载源均失败", "忽略"}) {
    EXPECT_EQ(text.find(raw), std::string::npos) << raw << "\n" << text;
  }
  EXPECT_NE(text.find("新版本安装包下载完成（17 字节）"), std::string::npos) << text;
  EXPECT_NE(text.find("签名校验失败，已拒绝该安装包：下载签名失败：HTTP 404"), std::string::npos)
      << text;
}

// A second running copy of the program neither fetches nor installs while
// the first one holds the update.
TEST_F(UpdateFlow, OnlyOneRunningCopyUpdatesAtATime) {
  testing::TempDir data;
  hooks.lockPath = platform::joinPath(data.path(), "update.lock");
  {
    auto first = platform::ProcessLock::tryAcquire(hooks.lockPath);
    ASSERT_TRUE(first && first->has_value());
    checkForUpdate(hooks);
    EXPECT_EQ(server_.requestCount(), 0u);
    EXPECT_TRUE(pane.empty());
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(log, std::vector<std::string>{
                       "另一个已打开的本程序窗口正在检查或安装更新，本窗口不再重复"});
  }
  checkForUpdate(hooks);
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(installedBytes, kPackage);
}

// What earlier updates left in the temporary folder goes at the next start,
// whether or not an update is due; nothing else there is touched.
TEST_F(UpdateFlow, LeftoversOfEarlierUpdatesAreRemovedAtStart) {
  for (const char* name : {"qorin-0.1.0.msi", "qorin-0.1.9.msi.part", "qorin-0.2.0.msi.sig",
                           "qorin-0.2.0.msi.sig.part", "qorin-update-finish.exe",
                           "qorin-comctl.manifest", "setup.msi", "qorin-notes.txt"}) {
    ASSERT_TRUE(platform::writeFile(platform::joinPath(temp.path(), name), "old"));
  }
  ASSERT_TRUE(platform::mkdirAll(platform::joinPath(temp.path(), "qorin-dir.msi")));
  offer(update::Info{"0.1.0", 1, server_.url("/qorin.msi"), platform::crypto::sha256Hex(kPackage),
                     ""});
  checkForUpdate(hooks);
  EXPECT_EQ(log.back(), "已是最新版本 0.1.0");
  auto left = tempEntries();
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"qorin-comctl.manifest", "qorin-dir.msi",
                                            "qorin-notes.txt", "setup.msi"}));
  EXPECT_NE(logText().find("已删除此前升级留下的文件 qorin-update-finish.exe"), std::string::npos)
      << logText();
}

// A helper that cannot be copied or started (programs in the temporary
// folder are often blocked) still leaves msiexec started, so the attempt is
// recorded and the package is not fetched again at every start.
TEST(StartInstall, FallsBackToTheInstallerAloneOnAnyHelperFailure) {
  struct Case {
    const char* name;
    bool copies, starts, aloneStarts;
    std::vector<std::string> steps;
    bool started;
  } cases[] = {
      {"helper runs", true, true, true, {"copy", "helper"}, true},
      {"copy refused", false, true, true, {"copy", "alone"}, true},
      {"start blocked", true, false, true, {"copy", "helper", "alone"}, true},
      {"nothing starts", true, false, false, {"copy", "helper", "alone"}, false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> steps, log;
    auto step = [&](const char* name, bool works) {
      return [&steps, name, works]() -> Status {
        steps.emplace_back(name);
        if (!works) return fail(std::string(name) + " 被安全软件阻止");
        return ok();
      };
    };
    InstallStarters s;
    s.copyHelper = step("copy", c.copies);
    s.startHelper = step("helper", c.starts);
    s.startInstallerAlone = step("alone", c.aloneStarts);
    s.log = [&](std::string_view m) { log.emplace_back(m); };
    EXPECT_EQ(startInstall(s).has_value(), c.started) << c.name;
    EXPECT_EQ(steps, c.steps) << c.name;
    EXPECT_EQ(log.size(), c.steps.back() == "alone" ? 1u : 0u) << c.name;
  }
}

TEST(FinishInstall, StartsTheNewProgramAfterSuccessAndTheOldOneOtherwise) {
  struct Case {
    Result<uint32_t> exit;
    std::string installed;
    std::string started;
  } cases[] = {
      {0u, "C:\\P\\qorin-winui.exe", "C:\\P\\qorin-winui.exe"},
      {3010u, "C:\\P\\qorin-winui.exe", "C:\\P\\qorin-winui.exe"},
      {0u, "", "C:\\Old\\qorin-winui.exe"},
      {1603u, "C:\\P\\qorin-winui.exe", "C:\\Old\\qorin-winui.exe"},
      {1602u, "C:\\P\\qorin-winui.exe", "C:\\Old\\qorin-winui.exe"},  // cancelled
      {1627u, "C:\\P\\qorin-winui.exe", "C:\\Old\\qorin-winui.exe"},
      {fail("找不到 msiexec"), "C:\\P\\qorin-winui.exe", "C:\\Old\\qorin-winui.exe"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> steps, log;
    FinishHooks h;
    h.package = "C:\\T\\qorin-0.2.0.msi";
    h.oldProgram = "C:\\Old\\qorin-winui.exe";
    h.runInstaller = [&](const std::string& p) {
      steps.push_back("install " + p);
      return c.exit;
    };
    h.holdOldProgram = [&] { steps.push_back("hold"); };
    h.waitForOldProgram = [&] { steps.push_back("wait"); };
    h.installedProgram = [&] { return c.installed; };
    h.startProgram = [&](const std::string& p) -> Status {
      steps.push_back("start " + p);
      return ok();
    };
    h.log = [&](std::string_view m) { log.emplace_back(m); };
    finishInstall(h);
    // The old program is taken hold of before the installer runs, while its
    // id cannot yet belong to another process.
    EXPECT_EQ(steps, (std::vector<std::string>{"hold", "install C:\\T\\qorin-0.2.0.msi", "wait",
                                               "start " + c.started}));
    EXPECT_EQ(log.back(), "已重新启动 " + c.started);
  }
}

}  // namespace
}  // namespace qorin::desktop
