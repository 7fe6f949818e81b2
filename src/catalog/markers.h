// The words that make a console line one the desktop program's pane shows.
// The console commands print them and the pane filters on them, so both
// read them from here: a reworded marker changes both sides at once.
#pragma once

#include <array>
#include <string_view>

namespace qorin::catalog::markers {

// ---- line prefixes ----
inline constexpr std::string_view kProgress = "[进度]";
inline constexpr std::string_view kOneClick = "[一键安装]";
inline constexpr std::string_view kHint = "[提示]";
inline constexpr std::string_view kDownload = "[下载]";
inline constexpr std::string_view kMissing = "[缺失]";
inline constexpr std::string_view kHealthy = "[正常]";
inline constexpr std::string_view kFaulty = "[异常]";
inline constexpr std::string_view kInstalled = "安装完成";
inline constexpr std::string_view kTaskFailed = "任务失败";
inline constexpr std::string_view kProjectRecorded = "已记录项目";
inline constexpr std::string_view kProjectFolder = "项目目录";
inline constexpr std::string_view kConfiguring = "正在配置";
inline constexpr std::string_view kRegisterAnd = "注册并";
inline constexpr std::string_view kWelcome = "欢迎使用";
inline constexpr std::string_view kMirrors = "国内源";
inline constexpr std::string_view kProxy = "代理：";
inline constexpr std::string_view kNoBrowser = "无法自动打开浏览器";
inline constexpr std::string_view kPleaseFirst = "请先";
inline constexpr std::string_view kNotDetected = "未检测到";
inline constexpr std::string_view kError = "错误：";
inline constexpr std::string_view kTokenPage = "Token 管理页面";
// Tells the user that a console window of its own opens for the agent;
// without it nothing in the pane says where the agent went.
inline constexpr std::string_view kOwnConsole = "正在独立控制台窗口启动";
// The first line of a connection check; its result follows as a
// kHealthy or kFaulty line and, on failure, one kHint line.
inline constexpr std::string_view kChecking = "[检查]";

// ---- words anywhere in a line ----
inline constexpr std::string_view kConfigured = "配置完成";
inline constexpr std::string_view kSignupPage = "注册页面";
inline constexpr std::string_view kNotInstalled = "未安装";

inline constexpr std::array kLinePrefixes = {
    kProgress,    kOneClick,    kHint,        kMissing,         kHealthy,
    kFaulty,      kInstalled,   kTaskFailed,  kProjectRecorded, kProjectFolder,
    kConfiguring, kRegisterAnd, kWelcome,     kMirrors,         kProxy,
    kNoBrowser,   kPleaseFirst, kNotDetected, kError,           kTokenPage,
    kOwnConsole,  kChecking,    kDownload,
};
inline constexpr std::array kLineWords = {kConfigured, kSignupPage, kNotInstalled};

// ---- the texts that end a task in the pane ----
inline constexpr std::string_view kDoneText = "—— 完成 ——";
inline constexpr std::string_view kUnfinishedText = "—— 未完成 ——（详细原因已写入日志文件）";
inline constexpr std::string_view kFailedPrefix = "任务失败：";
inline constexpr std::string_view kCancelledText = "—— 已取消 ——";
inline constexpr std::string_view kDoneStart = "—— 完成";
inline constexpr std::string_view kUnfinishedStart = "—— 未完成";

}  // namespace qorin::catalog::markers
