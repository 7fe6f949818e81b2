// `sources apply` and `sources test` against loopback mirrors: the fastest
// correct answer wins, a page that is not the document counts as a failure,
// the public default stands in when the built-in mirrors fail, and without
// any answer nothing changes.
#include <gtest/gtest.h>

#include "core/app.h"
#include "core/mirrors.h"
#include "platform/fs.h"
#include "sources/record.h"
#include "support/http_server.h"
#include "support/installer_test_host.h"

namespace qorin::core {
namespace {

using qorin::testing::HttpReply;
using qorin::testing::HttpRequest;
using qorin::testing::HttpServer;
using testhost::InstallerTest;
using testhost::Output;
namespace t = qorin::testing;

const std::string kNPMAnswer = R"({"name":"once","versions":{"1.4.0":{}}})";
const std::string kPipAnswer =
    "<html><body><a href=\"../../files/six-1.16.0.tar.gz#sha256=1\">six-1.16.0.tar.gz</a>"
    "</body></html>";
const std::string kPortal = "<html><head><title>登录</title></head><body>请先登录</body></html>";

HttpServer::Handler answering(std::string body, int delayMs = 0) {
  return [body, delayMs](const HttpRequest&) {
    HttpReply r = HttpReply::text(200, body);
    r.headerDelayMs = delayMs;
    return r;
  };
}

class MirrorChoice : public InstallerTest {
 protected:
  std::string npmrc() const { return platform::joinPath(tmp_.path(), ".npmrc"); }
  Status apply(const sources::Config& cfg, const MirrorChoices& choices) {
    return applyMirrors(host_, cfg, choices, std::chrono::seconds(10), out_);
  }
  Output out_;
};

TEST_F(MirrorChoice, FastestCorrectBuiltInMirrorWins) {
  HttpServer slow(answering(kNPMAnswer, 1500));
  HttpServer portal(answering(kPortal));
  HttpServer fast(answering(kNPMAnswer));
  HttpServer publicDefault(answering(kNPMAnswer));
  MirrorChoices choices;
  choices.builtIn[0] = {slow.url(""), portal.url(""), fast.url("")};
  choices.publicDefault[0] = publicDefault.url("");
  ASSERT_TRUE(apply(sources::defaults(), choices)) << out_.str();
  EXPECT_EQ(t::readText(npmrc()), "registry=" + fast.url("/") + "\n");
  EXPECT_NE(out_.str().find("国内源 npm：选用 " + fast.url("") + "（测得最快"), std::string::npos)
      << out_.str();
  EXPECT_NE(out_.str().find("3/4 个源可用"), std::string::npos) << out_.str();
  // Every candidate was asked for the same small document.
  for (auto* s : {&slow, &portal, &fast, &publicDefault}) {
    ASSERT_EQ(s->requestCount(), 1u);
    EXPECT_EQ(s->requests()[0].target, "/once");
  }
}

TEST_F(MirrorChoice, PublicDefaultWhenEveryBuiltInMirrorFails) {
  // An earlier run pointed npm at a mirror; that is what goes again.
  auto earlier = toolSettings(host_, MirrorTool::NPM, "https://earlier.example");
  ASSERT_TRUE(earlier);
  applySettings(host_, *earlier);
  ASSERT_TRUE(t::exists(npmrc()));
  HttpServer portal(answering(kPortal));
  HttpServer missing([](const HttpRequest&) { return HttpReply::text(404, "not found"); });
  HttpServer publicDefault(answering(kNPMAnswer));
  MirrorChoices choices;
  choices.builtIn[0] = {portal.url(""), missing.url("")};
  choices.publicDefault[0] = publicDefault.url("");
  ASSERT_TRUE(apply(sources::defaults(), choices)) << out_.str();
  EXPECT_NE(out_.str().find("国内镜像都无法访问，官方源 " + publicDefault.url("") + " 可用"),
            std::string::npos)
      << out_.str();
  EXPECT_FALSE(t::exists(npmrc()));
}

TEST_F(MirrorChoice, NothingAnswersNothingChanges) {
  HttpServer portal(answering(kPortal));
  MirrorChoices choices;
  for (auto& list : choices.builtIn) list = {portal.url("")};
  for (auto& p : choices.publicDefault) p = portal.url("/public");
  sources::Config cfg = sources::defaults();
  cfg.PipIndexURL = portal.url("/simple");  // set by the user, failing too
  auto s = apply(cfg, choices);
  ASSERT_FALSE(s);
  EXPECT_NE(s.error().message().find("无法连接网络"), std::string::npos);
  EXPECT_EQ(out_.str(), "");
  EXPECT_FALSE(t::exists(npmrc()));
  EXPECT_FALSE(t::exists(*sources::RecordPath()));
}

// A mirror the user set is written as set, also when it fails the check.
TEST_F(MirrorChoice, UsersMirrorIsUsedAsSetAndAFailureReported) {
  HttpServer portal(answering(kPortal));
  HttpServer pip(answering(kPipAnswer));
  sources::Config cfg = sources::defaults();
  cfg.NPMRegistry = portal.url("");
  cfg.PipIndexURL = pip.url("/simple");
  ASSERT_TRUE(apply(cfg, MirrorChoices{})) << out_.str();
  EXPECT_EQ(t::readText(npmrc()), "registry=" + portal.url("/") + "\n");
  EXPECT_NE(out_.str().find("国内源 npm：你设置的源 " + portal.url("") + " 无法访问"),
            std::string::npos)
      << out_.str();
  EXPECT_NE(out_.str().find("国内源 pip：使用你设置的源 " + pip.url("/simple") + "（可用"),
            std::string::npos)
      << out_.str();
  ASSERT_EQ(pip.requestCount(), 1u);
  EXPECT_EQ(pip.requests()[0].target, "/simple/six/");
}

// Each tool's known document, and what does not pass for it.
TEST(MirrorProbe, AnswersThatCountAndThoseThatDoNot) {
  const struct {
    MirrorTool tool;
    std::string body;
    bool valid;
  } cases[] = {
      {MirrorTool::NPM, kNPMAnswer, true},
      {MirrorTool::NPM, R"({"name":"other","versions":{}})", false},
      {MirrorTool::NPM, kPortal, false},
      {MirrorTool::Pip, kPipAnswer, true},
      {MirrorTool::Pip, kPortal, false},
      {MirrorTool::Go, "v0.1.0\nv0.2.0\n", true},
      {MirrorTool::Go, "", false},
      {MirrorTool::Go, kPortal, false},
      {MirrorTool::Rust, "{\"name\":\"cfg-if\",\"vers\":\"1.0.0\"}\n{\"name\":\"cfg-if\"}\n", true},
      {MirrorTool::Rust, kPortal, false},
      {MirrorTool::Flutter, R"({"base_url":"https://x","releases":[]})", true},
      {MirrorTool::Flutter, R"({"base_url":"https://x"})", false},
      {MirrorTool::Flutter, kPortal, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(probeAnswerValid(c.tool, c.body), c.valid)
        << mirrorToolName(c.tool) << ": " << c.body;
  }
  EXPECT_EQ(probeURL({MirrorTool::Rust, "https://m.example/", false}),
            "https://m.example/index/cf/g-/cfg-if");
  EXPECT_EQ(probeURL({MirrorTool::Flutter, "https://m.example", false}),
            "https://m.example/flutter/flutter_infra_release/releases/releases_windows.json");
  EXPECT_EQ(probeURL({MirrorTool::Go, "https://m.example", false}),
            "https://m.example/golang.org/x/mod/@v/list");
}

}  // namespace
}  // namespace qorin::core
