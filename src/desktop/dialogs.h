// Window-free rules of the token dialog and the advanced window: which radio
// button stands for which provider, what the token task is given, and which
// console command each advanced button runs.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qorin::desktop {

// Radio button ids of the token dialog.
inline constexpr int kRadioGLM = 3010;
inline constexpr int kRadioKimi = 3011;
inline constexpr int kRadioDeepSeek = 3012;
inline constexpr int kRadioOther = 3013;
inline constexpr int kRadioAnthropic = 3014;
inline constexpr int kRadioOpenAI = 3015;

// The radio to check for a provider key. Keys are compared exactly (no
// trimming, letter case matters); anything unknown, empty included, is GLM.
int radioForProvider(std::string_view key);

// The provider of the checked radio: asked in the order other, Kimi,
// DeepSeek, Claude, Codex; "glm" when none of them is checked.
std::string providerFromChecks(const std::function<bool(int radioId)>& isChecked);

// The token command's arguments. The token itself is never among them: it
// goes to the child's standard input.
std::vector<std::string> tokenArgs(std::string_view provider, std::string_view relayAddress);

// The connection check that follows a successful token task: Codex for the
// OpenAI provider, Claude Code for every other one.
std::vector<std::string> checkArgs(std::string_view provider);

// The warning for the relay's address field, or nothing when the address can
// be used: an absolute http or https URL with a host. Checked before any task
// starts, so a token pasted into the wrong field never reaches a command
// line, the log or the pane; the warning does not repeat what was typed.
std::optional<std::string> relayAddressWarning(std::string_view address);

struct AdvancedCommand {
  int id;
  bool clearsPane;
  std::vector<std::string> args;  // for 2111 the chosen folder is appended
};
inline constexpr int kAdvancedDocs = 2111;
inline constexpr int kAdvancedLaunchCodex = 2106;
inline constexpr int kAdvancedCheckClaude = 2112;
inline constexpr int kAdvancedCheckCodex = 2113;
// Measures the mirrors and points every package tool at the fastest one.
inline constexpr int kAdvancedSourcesApply = 2114;
// The command of an advanced-window button, or nothing for another id.
std::optional<AdvancedCommand> advancedCommand(int id);

}  // namespace qorin::desktop
