// The progress bar's position taken from a pane text.
#pragma once

#include <optional>
#include <string_view>

namespace qorin::desktop {

// The number before the first "%" (digits with at most one decimal point
// read), clamped to 0..100 and truncated; nullopt when the text carries no
// such number.
std::optional<int> progressFromText(std::string_view text);

}  // namespace qorin::desktop
