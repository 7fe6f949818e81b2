// The progress bar's position taken from a pane text.
#pragma once

#include <optional>
#include <string_view>

namespace qorin::desktop {

// The number before the first "%" (digits with at most one decimal point
// read), clamped to 0..100 and truncated; nullopt when the text carries no
// such number.
std::optional<int> progressFromText(std::string_view text);

// The bar's position once a pane text ends a task: full after a success
// that never showed a percentage (an empty bar would read as "nothing
// done"); nullopt leaves the bar as the end of the task put it.
std::optional<int> progressAtEnd(std::string_view text, bool percentSeen);

}  // namespace qorin::desktop
