// Codex's credentials file, auth.json in its own folder.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/io.h"

namespace qorin::agentfiles {

// CODEX_HOME when set (the agent reads its files there then), else .codex in
// the home folder.
Result<std::string> codexHome();
// Writes auth.json with the one member OPENAI_API_KEY.
Status writeCodexAuth(std::string_view token, Writer& out);

}  // namespace qorin::agentfiles
