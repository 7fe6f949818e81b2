#include "desktop/updater.h"

#include <gtest/gtest.h>

#include <mutex>

#include "base/strings.h"
#include "platform/crypto.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "support/http_server.h"
#include "support/testutil.h"

namespace qorin::desktop {
namespace {

using namespace std::chrono_literals;
using testing::HttpReply;
using testing::HttpRequest;
using testing::HttpServer;
using testing::TempDir;

const std::string kPackage = "MSI package bytes";

TEST(Updater, VersionTextsThatMayBecomeFileNames) {
  for (const char* v : {"0.2.0", "1.10.3-beta", "V2", "2024.1"}) EXPECT_TRUE(isSafeVersionText(v)) << v;
  for (const char* v : {"", "..", "1..2", "..\\..\\evil", "1.0/../x", "1.0\\x", "1.0 ", "1.0:x", "版本1", "a\nb",
                        "1.0*"}) {
    EXPECT_FALSE(isSafeVersionText(v)) << v;
  }
  EXPECT_EQ(installerArgs("C:\\T\\qorin-0.2.0.msi"),
            (std::vector<std::string>{"/i", "C:\\T\\qorin-0.2.0.msi", "/qb", "/norestart"}));
}

// The flow with a local server for the package and recording hooks.
class UpdateFlow : public ::testing::Test {
 protected:
  UpdateFlow()
      : env_{{"HTTP_PROXY", std::nullopt}, {"http_proxy", std::nullopt}},
        server_([](const HttpRequest&) { return HttpReply::text(200, kPackage); }) {
    hooks_.versionText = "0.1.0";
    hooks_.versionCode = 1;
    hooks_.backendURL = "https://backend.example/api/";
    hooks_.tempDir = temp_.path();
    hooks_.pauseBeforeQuit = 10ms;
    hooks_.publish = [this](std::string t) { pane_.push_back(std::move(t)); };
    hooks_.log = [this](std::string_view m) { log_.emplace_back(m); };
    hooks_.quit = [this] { ++quits_; };
    hooks_.startInstaller = [this](const std::string& p) -> Status {
      installed_.push_back(p);
      installedBytes_ = platform::readFile(p).value_or("<missing>");
      return installerResult_;
    };
    offer(update::Info{"0.2.0", 2, server_.url("/qorin.msi"), platform::crypto::sha256Hex(kPackage), ""});
  }
  void offer(Result<update::Info> info) {
    hooks_.check = [info](int64_t) { return info; };
  }
  std::vector<std::string> tempEntries() const {
    std::vector<std::string> names;
    if (auto entries = platform::readDir(temp_.path())) {
      for (const auto& e : *entries) names.push_back(e.name);
    }
    return names;
  }
  std::string logText() const { return join(log_, "\n"); }

  testing::EnvGuard env_;
  TempDir temp_;
  HttpServer server_;
  UpdateHooks hooks_;
  std::vector<std::string> pane_, log_, installed_;
  std::string installedBytes_;
  Status installerResult_ = ok();
  int quits_ = 0;
};

TEST_F(UpdateFlow, VerifiedPackageIsInstalledAndTheProgramCloses) {
  checkForUpdate(hooks_);
  const std::string target = platform::joinPath(temp_.path(), "qorin-0.2.0.msi");
  EXPECT_EQ(installed_, std::vector<std::string>{target});
  EXPECT_EQ(installedBytes_, kPackage);
  EXPECT_EQ(quits_, 1);
  EXPECT_EQ(pane_, (std::vector<std::string>{"[提示] 发现新版本 v0.2.0，正在后台下载……\r\n",
                                             "[提示] 新版本下载完成，即将自动安装并重启。\r\n"}));
  ASSERT_FALSE(log_.empty());
  EXPECT_EQ(log_.front(), "检查更新：POST https://backend.example/api/update/check 当前 0.1.0(code 1)");
  EXPECT_NE(logText().find("%"), std::string::npos) << logText();  // download events are logged
  EXPECT_EQ(tempEntries(), std::vector<std::string>{"qorin-0.2.0.msi"});  // the package stays for msiexec
}

TEST_F(UpdateFlow, WrongDigestSkipsTheUpdateAndLeavesNothingBehind) {
  offer(update::Info{"0.2.0", 2, server_.url("/qorin.msi"), std::string(64, 'a'), ""});
  checkForUpdate(hooks_);
  EXPECT_TRUE(installed_.empty());
  EXPECT_EQ(quits_, 0);
  EXPECT_EQ(pane_, (std::vector<std::string>{"[提示] 发现新版本 v0.2.0，正在后台下载……\r\n",
                                             "[提示] 新版本下载失败，本次跳过升级。\r\n"}));
  EXPECT_NE(logText().find("下载失败（忽略）："), std::string::npos) << logText();
  EXPECT_TRUE(tempEntries().empty());
}

TEST_F(UpdateFlow, NothingIsFetchedWithoutAFullDigestOrWithAnUnsafeVersion) {
  struct Case {
    std::string version;
    std::string digest;
  } cases[] = {{"0.2.0", ""}, {"0.2.0", "   "}, {"0.2.0", "abc"}, {"..", platform::crypto::sha256Hex(kPackage)},
               {"..\\..\\Startup\\x", platform::crypto::sha256Hex(kPackage)},
               {"0.2.0/../../x", platform::crypto::sha256Hex(kPackage)}};
  for (const auto& c : cases) {
    log_.clear();
    offer(update::Info{c.version, 2, server_.url("/qorin.msi"), c.digest, ""});
    checkForUpdate(hooks_);
    EXPECT_NE(logText().find("检查失败（忽略）："), std::string::npos) << c.version << " " << logText();
  }
  EXPECT_EQ(server_.requestCount(), 0u);
  EXPECT_TRUE(pane_.empty());
  EXPECT_TRUE(installed_.empty());
  EXPECT_TRUE(tempEntries().empty());
}

TEST_F(UpdateFlow, DecisionAndBackendFailuresOnlyLog) {
  offer(fail("升级接口数据不完整"));
  checkForUpdate(hooks_);
  EXPECT_EQ(log_.back(), "检查失败（忽略）：升级接口数据不完整");

  // Version codes decide when both are known, even against a lower text.
  offer(update::Info{"0.0.9", 2, server_.url("/qorin.msi"), platform::crypto::sha256Hex(kPackage), ""});
  hooks_.versionCode = 2;
  checkForUpdate(hooks_);
  EXPECT_EQ(log_.back(), "已是最新版本 0.1.0");
  EXPECT_EQ(server_.requestCount(), 0u);
  EXPECT_TRUE(pane_.empty());

  hooks_.versionCode = 1;
  checkForUpdate(hooks_);
  EXPECT_EQ(installed_.size(), 1u);
  EXPECT_EQ(quits_, 1);
}

TEST_F(UpdateFlow, InstallerThatCannotStartKeepsTheProgramRunning) {
  installerResult_ = fail("找不到 msiexec");
  hooks_.log = nullptr;  // no log file: the notices still reach the pane
  checkForUpdate(hooks_);
  EXPECT_EQ(quits_, 0);
  EXPECT_EQ(pane_.back(), "[提示] 自动安装未成功，请稍后手动升级。\r\n");
}

}  // namespace
}  // namespace qorin::desktop
