#include <gtest/gtest.h>

#include "catalog/addresses.h"
#include "core/app.h"
#include "core/doctor.h"
#include "support/installer_test_host.h"

namespace qorin::core {
namespace {

using testhost::InstallerTest;
using testhost::Reply;

// The same on every build: the report names the product's platform.
const std::string kHeader = "Quillmoor v2\n系统：windows/amd64\n";

TEST(FirstLine, TrimsThenCuts) {
  EXPECT_EQ(firstLine("  git version 2.45.1\n"), "git version 2.45.1");
  EXPECT_EQ(firstLine("\n a\r\nb\n"), "a");
  EXPECT_EQ(firstLine("10.9.2\r\n"), "10.9.2");
  EXPECT_EQ(firstLine("v22.11.0 \r\r\nnext\r\n"), "v22.11.0");
  EXPECT_EQ(firstLine("old mac\rline"), "old mac");
  EXPECT_EQ(firstLine(""), "");
  EXPECT_EQ(firstLine(" \n "), "");
}

class DoctorTest : public InstallerTest {
 protected:
  Status doctor() {
    App app(host_);
    return app.Doctor(out_);
  }
  testhost::Output out_;
};

TEST_F(DoctorTest, OnlyGitInstalled) {
  host_.tool("git");
  host_.reply("git", {Reply{.out = "git version 2.45.1.windows.1\n"}});
  ASSERT_TRUE(doctor());
  const std::string s = out_.str();
  ASSERT_TRUE(s.starts_with(kHeader)) << s;
  const std::string body = s.substr(s.find("[进度]"));
  EXPECT_EQ(body,
            "[进度] 环境诊断 0/6 (0%)\n"
            "[正常] Git          git version 2.45.1.windows.1 [/fake/bin/git]\n"
            "[进度] 环境诊断 1/6 (16%)\n"
            "[缺失] Node.js      (node)\n"
            "[进度] 环境诊断 2/6 (33%)\n"
            "[缺失] npm          (npm)\n"
            "[进度] 环境诊断 3/6 (50%)\n"
            "[缺失] Python       (python)\n"
            "[进度] 环境诊断 4/6 (66%)\n"
            "[缺失] Claude Code  (claude)\n"
            "[进度] 环境诊断 5/6 (83%)\n"
            "[缺失] Codex CLI    (codex)\n"
            "[进度] 环境诊断 6/6 (100%)\n"
            "\n国内源：\n npm: " +
                std::string(catalog::addresses::kDefaultNPMRegistry) + "\n pip: " +
                catalog::addresses::kDefaultPipIndex + "\n代理：未检测到 HTTPS_PROXY\n");
  const auto& run = host_.runs.at(0);
  EXPECT_EQ(run.args, std::vector<std::string>{"--version"});
  EXPECT_EQ(run.err, platform::OutMode::AsStdout);
}

TEST_F(DoctorTest, FailingToolAndPythonChoiceAndProxy) {
  env_.set("https_proxy", "http://127.0.0.1:1");
  host_.tool("python3");
  host_.tool("python");
  host_.tool("codex");
  host_.reply("codex", {Reply{.err = "  boom \n", .code = 1}});
  host_.reply("python3", {Reply{.out = "Python 3.12.1\r\n"}});
  ASSERT_TRUE(doctor());
  const std::string s = out_.str();
  EXPECT_NE(s.find("[异常] Codex CLI    boom\n"), std::string::npos) << s;
  EXPECT_NE(s.find("[正常] Python       Python 3.12.1 [/fake/bin/python3]\n"), std::string::npos)
      << s;
  EXPECT_TRUE(s.ends_with("代理：检测到 HTTPS_PROXY\n"));
  host_.tool("py");
  EXPECT_EQ(pythonCmd(host_), "py");
}

TEST_F(DoctorTest, InvalidMirrorConfigurationEndsAfterTheLastProgressLine) {
  qorin::testing::writeText(configFile(), "[1,");
  auto s = doctor();
  ASSERT_FALSE(s);
  EXPECT_TRUE(out_.str().ends_with("[进度] 环境诊断 6/6 (100%)\n"));
}

}  // namespace
}  // namespace qorin::core
