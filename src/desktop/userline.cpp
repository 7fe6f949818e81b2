#include "desktop/userline.h"

#include <array>

namespace qorin::desktop {

namespace {

// The last one tells the user that a console window of its own opens for
// the agent; without it nothing in the pane says where the agent went.
constexpr std::array<std::string_view, 21> kUserPrefixes = {
    "[进度]",
    "[一键安装]",
    "[提示]",
    "[缺失]",
    "[正常]",
    "[异常]",
    "安装完成",
    "任务失败",
    "已记录项目",
    "项目目录",
    "正在配置",
    "注册并",
    "欢迎使用",
    "国内源",
    "代理：",
    "无法自动打开浏览器",
    "请先",
    "未检测到",
    "错误：",
    "Token 管理页面",
    "正在独立控制台窗口启动",
};

constexpr std::array<std::string_view, 3> kUserWords = {"配置完成", "注册页面", "未安装"};

}  // namespace

bool isUserLine(std::string_view line) {
  for (auto p : kUserPrefixes) {
    if (line.starts_with(p)) return true;
  }
  for (auto w : kUserWords) {
    if (line.find(w) != std::string_view::npos) return true;
  }
  return false;
}

bool isEndText(std::string_view text) {
  return text.starts_with("—— 完成") || text.starts_with("—— 未完成") ||
         text.starts_with("任务失败");
}

}  // namespace qorin::desktop
