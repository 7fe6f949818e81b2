#include <gtest/gtest.h>

#include "base/strings.h"
#include "desktop/updater.h"
#include "platform/crypto.h"
#include "platform/fs.h"
#include "support/http_server.h"
#include "support/testutil.h"

namespace qorin::desktop {
namespace {

using namespace std::chrono_literals;
using testing::HttpReply;
using testing::HttpRequest;
using testing::HttpServer;
using testing::TempDir;

const std::string kSlowPackage(26000, 'm');

// The update's limit is one on silence: a package on a slow line that keeps
// coming for longer than the limit is installed, one that stops is skipped.
TEST(UpdateLimit, OnlySilenceEndsThePackageDownload) {
  testing::EnvGuard env{{"HTTP_PROXY", std::nullopt}, {"http_proxy", std::nullopt}};
  HttpServer server([](const HttpRequest& req) {
    HttpReply r = HttpReply::text(200, kSlowPackage);
    r.chunkSize = 2000;
    r.chunkDelayMs = 200;  // about 2.6 s in all
    if (req.target == "/stops.msi") {
      r.cutAfter = 4000;
      r.stallMs = 20000;
    }
    return r;
  });
  struct Case {
    std::string path;
    bool installs;
  } cases[] = {{"/steady.msi", true}, {"/stops.msi", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    TempDir temp;
    std::vector<std::string> pane, log, installed;
    int quits = 0;
    UpdateHooks h;
    h.versionText = "0.1.0";
    h.versionCode = 1;
    h.tempDir = temp.path();
    h.pauseBeforeQuit = 1ms;
    h.downloadLimit = 1s;
    h.publish = [&](std::string t) { pane.push_back(std::move(t)); };
    h.log = [&](std::string_view m) { log.emplace_back(m); };
    h.quit = [&] { ++quits; };
    h.startInstaller = [&](const std::string& p) -> Status {
      installed.push_back(platform::readFile(p).value_or("<missing>"));
      return ok();
    };
    const update::Info info{"0.2.0", 2, server.url(c.path),
                            platform::crypto::sha256Hex(kSlowPackage), ""};
    h.check = [info](int64_t) { return info; };
    checkForUpdate(h);
    if (c.installs) {
      EXPECT_EQ(installed, std::vector<std::string>{kSlowPackage}) << join(log, "\n");
      EXPECT_EQ(quits, 1);
      continue;
    }
    EXPECT_TRUE(installed.empty());
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(pane.back(), "[提示] 新版本下载失败，本次跳过升级。\r\n");
    EXPECT_NE(join(log, "\n").find("请求超时（连续 1 秒没有收到任何数据）"), std::string::npos)
        << join(log, "\n");
    EXPECT_TRUE(platform::readDir(temp.path()).value_or(std::vector<platform::DirEntry>{}).empty());
  }
  server.stop();
}

}  // namespace
}  // namespace qorin::desktop
