// Claude Code's settings.json: where it is, how we read it without losing
// what its owner wrote, and the members we set in it.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"

namespace qorin::agentfiles {

// The agent's own folder: CLAUDE_CONFIG_DIR when set (the agent reads its
// files there then), else .claude in the home folder.
Result<std::string> claudeConfigDir();
Result<std::string> claudeSettingsPath();
// Parses an existing settings.json for merging: an object (null counts as an
// empty one) with every number held as a double. Errors carry no file text.
Result<json::Value> parseClaudeSettings(std::string_view text);
// Sets the members of "env" that provider `key` owns and removes the ones
// of the other kind; everything else stays.
void applyClaudeToken(json::Value& settings, std::string_view key, std::string_view endpoint,
                      std::string_view token);
// "skipDangerousModePermissionPrompt" in settings.json: the user's informed
// consent to the mode launch starts the agent in.
Result<bool> bypassConsentRecorded();
Status recordBypassConsent();

}  // namespace qorin::agentfiles
