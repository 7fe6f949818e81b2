// Flutter, which has no installer of its own, and the user PATH entry it
// needs.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/io.h"
#include "core/host.h"

namespace qorin::core {

Status installFlutter(Host& host, Writer& out);
Status addWindowsUserPath(Host& host, const std::string& folder, Writer& out);
// Appends `folder` to the user's PATH unless an entry already names it; true
// when it was written. `what` names the program in the length-limit error.
Result<bool> addUserPathEntry(Host& host, const std::string& folder, std::string_view what);

}  // namespace qorin::core
