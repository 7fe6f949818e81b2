// Which lines of the console program the output pane shows, and the texts
// that end a task there.
#pragma once

#include <string_view>

namespace qorin::desktop {

inline constexpr std::string_view kDoneText = "—— 完成 ——";
inline constexpr std::string_view kUnfinishedText = "—— 未完成 ——（详细原因已写入日志文件）";
inline constexpr std::string_view kFailedPrefix = "任务失败：";

// True for a line meant for the user: one of the console program's fixed
// markers at its start, or one of a few key words anywhere.
bool isUserLine(std::string_view line);

// True for a pane text that ends a task ("—— 完成", "—— 未完成", "任务失败").
bool isEndText(std::string_view text);

}  // namespace qorin::desktop
