// The token command through failures: whichever step of writing settings.json
// or auth.json fails, the error is returned, the previous file stays as it was,
// and no temporary file (which would hold the token) remains.
#include <gtest/gtest.h>

#include <string>

#include "core/app.h"
#include "platform/fs.h"
#include "platform/fs_fault.h"
#include "platform/path.h"
#include "support/testutil.h"

namespace qorin::core {
namespace {

using platform::fsfault::Op;

constexpr char kToken[] = "sk-FAULT-7d1e0b";

struct Step {
  const char* name;
  Op op;
  int skip;
};
constexpr Step kSteps[] = {
    {"create", Op::Create, 0}, {"write", Op::Write, 0},           {"flush", Op::Sync, 0},
    {"close", Op::Close, 0},   {"rename to .tmp", Op::Rename, 0}, {"final rename", Op::Rename, 1},
};

class TokenFault : public ::testing::Test {
 protected:
  testing::TempDir home;
  testing::EnvGuard env{{"HOME", home.path()}, {"USERPROFILE", home.path()}};
  App app;
  std::string secret = kToken;

  Status token(std::string_view provider) {
    StringReader in(secret + "\n");
    StringWriter out;
    return app.Token(provider, "", in, out);
  }
  void expectNoTokenAndNoTmp(const std::string& what) {
    for (const std::string& p : testing::filesUnder(home.path())) {
      EXPECT_FALSE(p.ends_with(".tmp")) << what << ": " << p;
      EXPECT_EQ(testing::readText(p).find(secret), std::string::npos) << what << ": " << p;
    }
  }
};

TEST_F(TokenFault, FailedStepKeepsTheFileAndLeavesNoTemporary) {
  struct Target {
    const char* provider;
    const char* folder;
    const char* file;
    const char* before;
  };
  const Target targets[] = {
      {"glm", ".claude", "settings.json",
       "{\n  \"env\": {\n    \"OTHER\": \"x\"\n  },\n  \"keep\": 1\n}\n"},
      {"openai", ".codex", "auth.json", "{\n  \"OPENAI_API_KEY\": \"old\"\n}\n"},
  };
  for (const auto& t : targets) {
    secret = std::string(kToken) + "-" + t.provider;
    const std::string path = platform::joinPath({home.path(), t.folder, t.file});
    ASSERT_TRUE(platform::mkdirAll(platform::dirName(path)));
    testing::writeText(path, t.before);
    for (const auto& step : kSteps) {
      const std::string what = std::string(t.provider) + " " + step.name;
      platform::fsfault::Scope fault(step.op, Error("注入的故障"), step.skip);
      auto s = token(t.provider);
      ASSERT_FALSE(s.has_value()) << what;
      EXPECT_EQ(s.error().message(), "注入的故障") << what;
      EXPECT_EQ(testing::readText(path), t.before) << what;
      expectNoTokenAndNoTmp(what);
    }
    ASSERT_TRUE(token(t.provider)) << t.provider;
    EXPECT_NE(testing::readText(path).find(secret), std::string::npos);
  }
}

TEST_F(TokenFault, FullDiskAndMissingFolderAreReported) {
  {
    platform::fsfault::Scope noFolder(Op::Mkdir, Error("mkdir: 注入的故障"), 0, -1);
    for (const char* provider : {"deepseek", "openai"}) {
      auto s = token(provider);
      ASSERT_FALSE(s.has_value()) << provider;
      EXPECT_EQ(s.error().message(), "mkdir: 注入的故障");
    }
  }
  const std::string path = platform::joinPath({home.path(), ".claude", "settings.json"});
  ASSERT_TRUE(platform::mkdirAll(platform::dirName(path)));
  testing::writeText(path, "{\"keep\":1}");
  platform::fsfault::Scope full(Op::Write, Error("write: 磁盘空间不足"), 0, -1);
  auto s = token("anthropic");
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().message(), "write: 磁盘空间不足");
  EXPECT_EQ(testing::readText(path), "{\"keep\":1}");
  expectNoTokenAndNoTmp("full disk");
}

}  // namespace
}  // namespace qorin::core
