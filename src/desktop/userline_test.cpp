#include "desktop/userline.h"

#include <gtest/gtest.h>

#include <string>

namespace qorin::desktop {
namespace {

TEST(IsUserLine, MarkersAndWords) {
  struct Case {
    std::string line;
    bool shown;
  };
  const Case cases[] = {
      {"[进度] 环境诊断 (25%)", true},
      {"[一键安装] 正在安装 node", true},
      {"[提示] x", true},
      {"[缺失] git", true},
      {"[正常] node v20", true},
      {"[异常] npm", true},
      {"安装完成。", true},
      {"任务失败：x", true},
      {"已记录项目：D:\\a", true},
      {"项目目录：D:\\a", true},
      {"正在配置 Claude Code", true},
      {"注册并获取 Token", true},
      {"欢迎使用", true},
      {"国内源：npm", true},
      {"代理：无", true},
      {"无法自动打开浏览器，请手动访问", true},
      {"请先安装 Node.js", true},
      {"未检测到 VS Code", true},
      {"错误：用户取消操作", true},
      {"Token 管理页面：https://x", true},
      {"正在独立控制台窗口启动 claude（工作目录：D:\\我的项目）", true},
      {"即将正在独立控制台窗口启动 codex", false},  // a prefix, not a word
      {"token 管理页面：https://x", false},         // prefixes are case-sensitive
      {" [进度] indented", false},                  // only at the start
      {"Claude Code 配置完成", true},               // the three words anywhere
      {"打开注册页面", true},
      {"git 未安装", true},
      {"added 12 packages in 3s", false},
      {"", false},
      {"[进", false},  // a prefix longer than the line never matches
      {"错误:ascii colon", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isUserLine(c.line), c.shown) << c.line;
}

TEST(IsEndText, OnlyTheThreeEndings) {
  EXPECT_TRUE(isEndText("—— 完成 ——\r\n"));
  EXPECT_TRUE(isEndText("—— 未完成 ——（详细原因已写入日志文件）\r\n"));
  EXPECT_TRUE(isEndText("任务失败：x\r\n"));
  EXPECT_FALSE(isEndText("[进度] —— 完成 ——\r\n"));
  EXPECT_FALSE(isEndText("安装完成。\r\n"));
}

}  // namespace
}  // namespace qorin::desktop
