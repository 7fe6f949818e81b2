// Claude Code's own state file, .claude.json in the home folder: the marks
// that spare the user the agent's English first-start and trust screens.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/io.h"
#include "base/json.h"

namespace qorin::agentfiles {

Result<std::string> claudeStatePath();
// The agent's key for a project folder in its "projects" member.
std::string claudeProjectKey(std::string_view absFolder);
// Applies `edit` (true: it changed something) to the state text, or to an
// empty object when there is none. Returns the new text, or nullopt when the
// existing text needs no change. Fails, leaving the text to its owner, when it
// is not a JSON object or the edit cannot apply.
Result<std::optional<std::string>> updateClaudeState(
    std::optional<std::string_view> existing,
    const std::function<Result<bool>(json::Ordered&)>& edit);
// "hasCompletedOnboarding": true, so the first start skips the agent's
// English set-up screens.
Status markClaudeOnboarded();
// projects[FOLDER].hasTrustDialogAccepted: true for an absolute folder.
Status markClaudeTrusted(std::string_view absFolder);
// The two marks as the commands use them: a failure leaves the file as it is
// and says in one "[提示]" line what the user will see instead.
void markClaudeOnboardedOrHint(Writer& out);
void markClaudeTrustedOrHint(std::string_view absFolder, Writer& out);

}  // namespace qorin::agentfiles
