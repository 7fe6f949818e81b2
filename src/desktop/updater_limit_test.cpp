#include <gtest/gtest.h>

#include "desktop/updater.h"
#include "desktop/updater_test_hooks.h"
#include "platform/crypto.h"
#include "support/http_server.h"

namespace qorin::desktop {
namespace {

using namespace std::chrono_literals;
using testing::HttpReply;
using testing::HttpRequest;
using testing::HttpServer;

const std::string kSlowPackage(26000, 'm');

// The update's limit is one on silence: a package on a slow line that keeps
// coming for longer than the limit is installed, one that stops is skipped.
TEST(UpdateLimit, OnlySilenceEndsThePackageDownload) {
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
    RecordedUpdate run;
    run.hooks.pauseBeforeQuit = 1ms;
    run.hooks.downloadLimit = 1s;
    const update::Info info{"0.2.0", 2, server.url(c.path),
                            platform::crypto::sha256Hex(kSlowPackage), ""};
    run.hooks.check = [info](int64_t) { return info; };
    checkForUpdate(run.hooks);
    if (c.installs) {
      EXPECT_EQ(run.installed.size(), 1u) << run.logText();
      EXPECT_EQ(run.installedBytes, kSlowPackage) << run.logText();
      EXPECT_EQ(run.quits, 1);
      continue;
    }
    EXPECT_TRUE(run.installed.empty());
    EXPECT_EQ(run.quits, 0);
    EXPECT_EQ(run.pane.back(), "[提示] 新版本下载失败，本次跳过升级。\r\n");
    EXPECT_NE(run.logText().find("请求超时（连续 1 秒没有收到任何数据）"), std::string::npos)
        << run.logText();
    EXPECT_TRUE(run.tempEntries().empty());
  }
  server.stop();
}

}  // namespace
}  // namespace qorin::desktop
