// Window-free rules of the token dialog and the advanced window: which radio
// button stands for which provider, what the token task is given, and which
// console command each advanced button runs.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/controls.h"

namespace qorin::desktop {

// The catalogue's key of a relay: its address is typed in, not looked up.
inline constexpr std::string_view kRelayProvider = "other";

// The token dialog's provider radios, in the dialog's order.
std::vector<const Control*> providerRadios();

// The radio to check for a provider key. Keys are compared exactly (no
// trimming, letter case matters); anything unknown, empty included, is the
// first radio's (GLM).
int radioForProvider(std::string_view key);

// The provider of the checked radio: the relay's radio is asked first, then
// the others in the dialog's order; the first radio's (GLM) when none of the
// others is checked.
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
  std::vector<std::string> args;  // for kAdvancedDocs the chosen folder is appended
};
// The console command of an advanced-window button, or nothing for another
// id (复制诊断信息 opens a window of its own).
std::optional<AdvancedCommand> advancedCommand(int id);

}  // namespace qorin::desktop
