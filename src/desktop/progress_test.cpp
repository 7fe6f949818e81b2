#include "desktop/progress.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qorin::desktop {
namespace {

TEST(ProgressFromText, Table) {
  struct Case {
    std::string text;
    std::optional<int> pos;
  };
  const Case cases[] = {
      {"[进度] 环境诊断 3/12 (25%)\r\n", 25},
      {"12.5%", 12},
      {"150%", 100},
      {"100%", 100},
      {"0%", 0},
      {"1.2.5%", 1},
      {"12 %", std::nullopt},
      {"%", std::nullopt},
      {"done % 50%", std::nullopt},  // only the first "%" counts
      {"50% then 70%", 50},
      {"no percent", std::nullopt},
      {"..%", std::nullopt},
      {"v1.2: 99999999999999999999%", 100},
      {"[进度] 下载 42.9%", 42},
      {"x.5%", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(progressFromText(c.text), c.pos) << c.text;
}

TEST(ProgressAtEnd, OnlyAPercentageLessSuccessFillsTheBar) {
  struct Case {
    std::string text;
    bool percentSeen;
    std::optional<int> pos;
  };
  const Case cases[] = {
      {"—— 完成 ——\r\n", false, 100},
      {"—— 完成 ——\r\n", true, std::nullopt},  // the last percentage stays
      {"—— 未完成 ——（详细原因已写入日志文件）\r\n", false, std::nullopt},
      {"任务失败：未找到同目录的 qorin.exe，请将 CLI 与 GUI 放在同一目录。\r\n", false,
       std::nullopt},
      {"[提示] 安装完成 —— 完成 ——\r\n", false, std::nullopt},  // not an end text
  };
  for (const auto& c : cases)
    EXPECT_EQ(progressAtEnd(c.text, c.percentSeen), c.pos) << c.text << c.percentSeen;
}

}  // namespace
}  // namespace qorin::desktop
