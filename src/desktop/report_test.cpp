#include "desktop/report.h"

#include <gtest/gtest.h>

#include "support/testutil.h"

namespace qorin::desktop {
namespace {

using testing::FakeTools;

TEST(DesktopReport, TheConsoleProgramsReportOrWhyThereIsNone) {
  FakeTools tools;
  const std::string cli = tools.install("qorin");
  const Locate locate = [&]() -> Result<std::string> { return cli; };
  tools.script("qorin", {{{"stdout", "== 程序 ==\n版本：0.1.0\n"}},
                         {{"stderr", "错误： 读取失败\n"}, {"exit", 1}}});
  auto first = loadReport(locate);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, "== 程序 ==\n版本：0.1.0\n");
  auto second = loadReport(locate);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message(), "无法生成诊断信息：错误： 读取失败");
  auto calls = tools.calls("qorin");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0]["args"], nlohmann::json::array({"report"}));

  auto missing = loadReport([]() -> Result<std::string> { return fail("未找到 qorin.exe"); });
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "未找到 qorin.exe");
}

TEST(DesktopReport, LineEndsForControlsAndNotepad) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"a\nb\n", "a\r\nb\r\n"},
      {"a\r\nb", "a\r\nb"},
      {"\n\n中文\r\n", "\r\n\r\n中文\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(withCRLF(c.in), c.out) << c.in;
  EXPECT_EQ(reportFileBytes("诊断\n"), "\xEF\xBB\xBF诊断\r\n");
}

}  // namespace
}  // namespace qorin::desktop
