#include "desktop/report.h"

#include <gtest/gtest.h>

#include "platform/fs.h"
#include "platform/fs_fault.h"
#include "platform/path.h"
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

// Saving over an earlier report replaces it whole or not at all.
TEST(DesktopReport, SavedWholeOrNotAtAll) {
  using platform::fsfault::Op;
  testing::TempDir dir;
  const std::string path = platform::joinPath(dir.path(), "quillmoor-诊断信息.txt");
  ASSERT_TRUE(saveReport(path, "== 程序 ==\n版本：0.1.0\n"));
  const std::string before = testing::readText(path);
  EXPECT_EQ(before, "\xEF\xBB\xBF== 程序 ==\r\n版本：0.1.0\r\n");

  for (Op op : {Op::Create, Op::Write, Op::Sync, Op::Close, Op::Rename}) {
    SCOPED_TRACE(static_cast<int>(op));
    {
      platform::fsfault::Scope full(op, Error("磁盘已满"), 0, -1);
      EXPECT_FALSE(saveReport(path, "== 程序 ==\n版本：0.2.0\n"));
    }
    EXPECT_EQ(testing::readText(path), before);
    const auto files = testing::filesUnder(dir.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0].ends_with("quillmoor-诊断信息.txt")) << files[0];
  }
  ASSERT_TRUE(saveReport(path, "新的\n"));
  EXPECT_EQ(testing::readText(path), "\xEF\xBB\xBF新的\r\n");
}

}  // namespace
}  // namespace qorin::desktop
