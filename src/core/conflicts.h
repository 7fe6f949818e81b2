// Where a setting of an agent is made in more than one place and ours may
// not be the one the agent uses: the token, the address and the agent's own
// login. Hints name the variables and say what to do; they never carry a value.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace qorin::core {

struct AgentSettings {
  // Claude Code: settings.json's "env"; Codex: auth.json.
  json::Value env = json::Value::object();
  bool apiKeyHelper = false;  // settings.json names a key helper program
  bool storedLogin = false;   // the agent keeps an account login of its own
};

// The value of an environment variable, "" when unset.
using EnvValue = std::function<std::string(std::string_view)>;

// One "[提示]" line per conflict for "claude" or "codex".
std::vector<std::string> conflictHints(std::string_view tool, const AgentSettings& s,
                                       const EnvValue& env);
// The agent's files as they are now.
AgentSettings readAgentSettings(std::string_view tool);
// The same for this machine's files and this process's environment.
std::vector<std::string> conflictHints(std::string_view tool);

}  // namespace qorin::core
