// Which lines of the console program the output pane shows, and the texts
// that end a task there.
#pragma once

#include <string_view>

#include "catalog/markers.h"

namespace qorin::desktop {

using catalog::markers::kCancelledText;
using catalog::markers::kDoneText;
using catalog::markers::kFailedPrefix;
using catalog::markers::kUnfinishedText;

// True for a line meant for the user: one of the console program's fixed
// markers at its start, or one of a few key words anywhere.
bool isUserLine(std::string_view line);

// True for a pane text that ends a task ("—— 完成", "—— 未完成", "任务失败",
// "—— 已取消 ——").
bool isEndText(std::string_view text);

}  // namespace qorin::desktop
