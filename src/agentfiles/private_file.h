// Replacing a file that may hold a token without leaving it readable to
// others or half written.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace qorin::agentfiles {

// NAME.tmp (owner-only, fresh) renamed over NAME; on any failure NAME.tmp is
// removed, because it may hold the token.
Status writePrivateFile(const std::string& path, std::string_view data);

}  // namespace qorin::agentfiles
