#include <gtest/gtest.h>

#include "core/app.h"
#include "core/redact.h"
#include "logging/logging.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "support/installer_test_host.h"

namespace qorin::core {
namespace {

using testhost::InstallerTest;

class ReportTest : public InstallerTest {
 protected:
  std::string report() {
    testhost::Output out;
    App app(host_);
    EXPECT_TRUE(app.Report(out));
    return out.str();
  }
  void write(const std::vector<std::string>& parts, const std::string& text) {
    std::vector<std::string_view> all{tmp_.path()};
    all.insert(all.end(), parts.begin(), parts.end());
    const std::string path = platform::joinPath(all);
    ASSERT_TRUE(platform::mkdirAll(platform::dirName(path)));
    qorin::testing::writeText(path, text);
  }
};

// Every place a secret can reach the report, each in a form the pattern
// rules alone would not all catch: none may come out.
TEST_F(ReportTest, NoSecretFromAnyPlaceReachesTheReport) {
  struct Secret {
    const char* where;
    std::string value;
  };
  const Secret secrets[] = {
      {"settings.json relay token (no key pattern)", "glm.relay.Tok"},
      {"settings.json official key", "sk-ant-api03-Abc123Def456"},
      {"settings.json other secret-named entry", "helper-pass-77"},
      {"auth.json key", "plainwordkey"},
      {"auth.json stored login", "rt_refresh_987"},
      {"environment token", "env-token-5566"},
      {"proxy password in the environment", "pa55w0rd"},
      {"proxy user in the environment", "alice"},
      {"log: Authorization header", "logbearer-xyz"},
      {"log: query parameter", "querysecret1"},
      {"log: password in a URL", "hunter22"},
      {"log: x-api-key header", "headerkey-123"},
      {"log: base64 run", "QWxhZGRpbjpvcGVuIHNlc2FtZQ0KQWxhZGRpbjpvcGVu"},
      {"log: hex run", "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"},
      {"log: name=value", "plainpass99"},
      {"log: JSON member", "jsonsecret77"},
      {"log: bare sk- key", "sk-proj-abcdEFGH1234"},
      {"update record: query token", "updtoken777"},
      {"codex config: URL password", "codexpw"},
  };
  write({".claude", "settings.json"}, R"({"env":{"ANTHROPIC_BASE_URL":"https://relay.test/api",
    "ANTHROPIC_AUTH_TOKEN":"glm.relay.Tok","ANTHROPIC_API_KEY":"sk-ant-api03-Abc123Def456",
    "HELPER_SECRET":"helper-pass-77","ANTHROPIC_MODEL":"glm-4.6"}})");
  write({".codex", "auth.json"},
        R"({"OPENAI_API_KEY":"plainwordkey","tokens":{"refresh_token":"rt_refresh_987"}})");
  write({".codex", "config.toml"},
        "model = \"gpt-5\"\nbase_url = \"https://u:codexpw@relay.test/v1\"\n");
  write({".qorin", "update-attempt.json"}, R"({"url":"https://dl.test/u.msi?token=updtoken777"})");
  auto logPath = logging::todayPath();
  ASSERT_TRUE(logPath);
  ASSERT_TRUE(platform::mkdirAll(platform::dirName(*logPath)));
  qorin::testing::writeText(
      *logPath,
      "10:00:01 Authorization: Bearer logbearer-xyz\r\n"
      "10:00:02 GET https://mirror.test/pkg?api_key=querysecret1&x=1\r\n"
      "10:00:03 fetch https://bob:hunter22@mirror.test/\r\n"
      "10:00:04 x-api-key: headerkey-123\r\n"
      "10:00:05 blob QWxhZGRpbjpvcGVuIHNlc2FtZQ0KQWxhZGRpbjpvcGVu end\r\n"
      "10:00:06 digest 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08\r\n"
      "10:00:07 password=plainpass99\r\n"
      "10:00:08 {\"client_secret\": \"jsonsecret77\"}\r\n"
      "10:00:09 key sk-proj-abcdEFGH1234 used\r\n"
      "10:00:10 [进度] 安装 node 33%\r\n");
  env_.set("ANTHROPIC_AUTH_TOKEN", "env-token-5566");
  env_.set("HTTPS_PROXY", "http://alice:pa55w0rd@proxy.test:8080");

  const std::string text = report();
  for (const auto& s : secrets) {
    EXPECT_EQ(text.find(s.value), std::string::npos) << s.where << "\n" << text;
  }
  // What helps the reader stays.
  for (const char* kept : {
           "接口地址：https://relay.test/api",
           "Token 变量：ANTHROPIC_AUTH_TOKEN（settings.json，长度 13）",
           "Token 变量：ANTHROPIC_AUTH_TOKEN（环境变量，长度 14）",
           "Token 变量：OPENAI_API_KEY（auth.json，长度 12）",
           "模型设置：ANTHROPIC_MODEL=glm-4.6",
           "登录状态：已用账号登录",
           "环境变量 HTTPS_PROXY：http://proxy.test:8080",
           "10:00:03 fetch https://mirror.test/",
           "10:00:10 [进度] 安装 node 33%",
           "config.toml：model = \"gpt-5\"",
           "安装：未安装（PATH 中没有 claude）",
       }) {
    EXPECT_NE(text.find(kept), std::string::npos) << kept << "\n" << text;
  }
}

TEST_F(ReportTest, OnlyTheLastLinesOfTodaysLog) {
  auto logPath = logging::todayPath();
  ASSERT_TRUE(logPath);
  ASSERT_TRUE(platform::mkdirAll(platform::dirName(*logPath)));
  std::string log;
  for (int i = 1; i <= 250; ++i) log += "10:00:00 第 " + std::to_string(i) + " 行\r\n";
  qorin::testing::writeText(*logPath, log);
  const std::string text = report();
  EXPECT_EQ(text.find("10:00:00 第 50 行\n"), std::string::npos);
  EXPECT_NE(text.find("今天的日志（最后 200 行） ==\n10:00:00 第 51 行\n"), std::string::npos)
      << text;
  EXPECT_TRUE(text.ends_with("10:00:00 第 250 行\n"));
}

}  // namespace
}  // namespace qorin::core
