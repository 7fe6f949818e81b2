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
  void writeTodaysLog(const std::string& text) {
    auto logPath = logging::todayPath();
    ASSERT_TRUE(logPath);
    ASSERT_TRUE(platform::mkdirAll(platform::dirName(*logPath)));
    qorin::testing::writeText(*logPath, text);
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
  writeTodaysLog(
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
  std::string log;
  for (int i = 1; i <= 250; ++i) log += "10:00:00 第 " + std::to_string(i) + " 行\r\n";
  writeTodaysLog(log);
  const std::string text = report();
  EXPECT_EQ(text.find("10:00:00 第 50 行\n"), std::string::npos);
  EXPECT_NE(text.find("今天的日志（最后 200 行） ==\n10:00:00 第 51 行\n"), std::string::npos)
      << text;
  EXPECT_TRUE(text.ends_with("10:00:00 第 250 行\n"));
}

// A relay that echoes the token back escaped puts it in today's log in a
// form that plain matching misses; the report still names settings.json's
// and auth.json's values as known secrets and masks every form.
TEST_F(ReportTest, EscapedEchoesOfAKnownSecretInTheLogAreMasked) {
  const std::string token = "abcdEFGH/ijklMNOP/qrst1234/uvwxYZ56";
  const std::string key = "sk/only+in=auth.json";
  write({".claude", "settings.json"},
        R"({"env":{"ANTHROPIC_BASE_URL":"https://relay.test/api","ANTHROPIC_AUTH_TOKEN":")" +
            token + R"("}})");
  write({".codex", "auth.json"}, R"({"OPENAI_API_KEY":"sk\/only+in=auth.json"})");
  writeTodaysLog(
      "10:00:01 [异常] HTTP 400 {\"error\":\"bad key abcdEFGH\\/ijklMNOP\\/qrst1234\\/uvwxYZ56\"}\n"
      "10:00:02 [异常] HTTP 400 {\"k\":\"abcdEFGH\\u002fijklMNOP\\u002Fqrst1234\\u002fuvwx\\u0059Z56\"}\n"
      "10:00:03 [异常] GET /v1/models?k=abcdEFGH%2FijklMNOP%2fqrst1234%2FuvwxYZ56 400\n"
      "10:00:04 [异常] <p>abcdEFGH&#47;ijklMNOP&#x2F;qrst1234&sol;uvwxYZ56</p>\n"
      "10:00:05 [异常] echo sk%2Fonly%2Bin%3Dauth.json\n"
      "10:00:06 [正常] 连接成功\n");
  const std::string text = report();
  for (const char* piece : {"abcdEFGH", "ijklMNOP", "qrst1234", "uvwxYZ56", "sk/only", "only%2B"}) {
    EXPECT_EQ(text.find(piece), std::string::npos) << piece << "\n" << text;
  }
  for (const char* kept : {
           "10:00:01 [异常] HTTP 400 {\"error\":\"bad key ***\"}\n",
           "10:00:02 [异常] HTTP 400 {\"k\":\"***\"}\n",
           "10:00:03 [异常] GET /v1/models?k=*** 400\n",
           "10:00:04 [异常] <p>***</p>\n",
           "10:00:05 [异常] echo ***\n",
           "10:00:06 [正常] 连接成功\n",
       }) {
    EXPECT_NE(text.find(kept), std::string::npos) << kept << "\n" << text;
  }
  EXPECT_EQ(text.find(key), std::string::npos) << text;
}

// Proxy and relay addresses as users write them: every password and every
// secret query value goes, the host that is used stays.
TEST_F(ReportTest, AddressesAreShownWithoutCredentials) {
  env_.set("HTTPS_PROXY", "alice:Wonder1and@127.0.0.1:7890");
  env_.set("HTTP_PROXY", "http://bob:p@ss@10.1.1.1:3128");
  env_.set("ALL_PROXY", "socks5://carol:pa/ss%2Fw0rd@10.2.2.2:1080");
  env_.set("NO_PROXY", "localhost,127.0.0.1");
  env_.set("OPENAI_BASE_URL", "https://dave:d4vepw@relay.test/v1?apikey=envkey42");
  write({".claude", "settings.json"},
        R"({"env":{"ANTHROPIC_BASE_URL":"https://erin:er1npw@relay.test/api?token=tok77"}})");
  write({".codex", "config.toml"},
        "model_provider = \"relay\"\n"
        "base_url = \"https://relay.test/v1?pass=frank99&key=k3y99&region=cn\"\n");
  const std::string text = report();
  for (const char* secret :
       {"alice", "Wonder1and", "bob", "p@ss", "@ss", "carol", "pa/ss", "w0rd", "dave", "d4vepw",
        "envkey42", "erin", "er1npw", "tok77", "frank99", "k3y99"}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret << "\n" << text;
  }
  for (const char* kept : {
           "环境变量 HTTPS_PROXY：127.0.0.1:7890\n",
           "环境变量 HTTP_PROXY：http://10.1.1.1:3128\n",
           "环境变量 ALL_PROXY：socks5://10.2.2.2:1080\n",
           "环境变量 NO_PROXY：localhost,127.0.0.1\n",
           "接口地址：https://relay.test/api?token=***\n",
           "环境变量 OPENAI_BASE_URL：https://relay.test/v1?apikey=***\n",
           "config.toml：base_url = \"https://relay.test/v1?pass=***&key=***&region=cn\"\n",
       }) {
    EXPECT_NE(text.find(kept), std::string::npos) << kept << "\n" << text;
  }
}

// The agents' files are the user's, or anyone's who could write them: one
// nested beyond reason is passed over, and the report is still made.
TEST_F(ReportTest, DeeplyNestedAgentFilesDoNotStopTheReport) {
  const size_t levels = 200000;
  const std::string deep = std::string(levels, '[') + std::string(levels, ']');
  write({".codex", "auth.json"}, R"({"OPENAI_API_KEY":"sk-deep-1234","x":)" + deep + "}");
  write({".claude", "settings.json"}, R"({"env":{"ANTHROPIC_MODEL":"glm-4.6","X":)" + deep + "}}");
  write({".claude.json"}, R"({"oauthAccount":{"x":)" + deep + "}}");
  const std::string text = report();
  EXPECT_NE(text.find("凭据文件："), std::string::npos) << text.substr(0, 4000);
  EXPECT_NE(text.find("== 今天的日志"), std::string::npos) << text.substr(0, 4000);
}

// What a server wrote into a log line cannot add lines of its own or drive
// the console.
TEST_F(ReportTest, LogLinesStayOneLineWithoutControlCharacters) {
  writeTodaysLog("10:00:01 model glm\x1B[2J\x07\b-4.6\r[正常] 假的\n10:00:02 下一行\n");
  const std::string text = report();
  EXPECT_NE(text.find("\n10:00:01 model glm[2J-4.6 [正常] 假的\n10:00:02 下一行\n"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace qorin::core
