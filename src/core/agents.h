// Pieces of the token, projects and launch commands that tests reach
// directly; the commands themselves are App operations.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/io.h"
#include "base/json.h"
#include "core/host.h"

namespace qorin::core {

// ---- relay addresses ----

struct FixedURL {
  std::string url;     // the address to use
  std::string name;    // display name of the official service matched, or empty
  bool wrong = false;  // the typed address differs from that service's endpoint
};

// Refuses OpenAI's own hosts and replaces an address on an official host by
// that service's endpoint.
Result<FixedURL> fixBaseURL(std::string_view raw);
// scheme://host[:port]/path without trailing "/", lower-cased: the form in
// which two spellings of one endpoint compare equal.
std::string normalizeEndpoint(std::string_view raw);

// A relay address ending in the path element "/v1" (or "/v1/", any case)
// without it; nullopt for any other address.
std::optional<std::string> dropVersionSuffix(std::string_view raw);

// ---- token files ----

// The agents' own folders: CLAUDE_CONFIG_DIR / CODEX_HOME when set (the
// agent reads its files there then), else .claude / .codex in the home folder.
Result<std::string> claudeConfigDir();
Result<std::string> codexHome();
Result<std::string> claudeSettingsPath();
// Parses an existing settings.json for merging: an object (null counts as an
// empty one) with every number held as a double. Errors carry no file text.
Result<json::Value> parseClaudeSettings(std::string_view text);
// Sets the members of "env" that provider `key` owns and removes the ones
// of the other kind; everything else stays.
void applyClaudeToken(json::Value& settings, std::string_view key, std::string_view endpoint,
                      std::string_view token);
// Writes auth.json with the one member OPENAI_API_KEY.
Status writeCodexAuth(std::string_view token, Writer& out);
// NAME.tmp (owner-only, fresh) renamed over NAME; on any failure NAME.tmp is
// removed, because it may hold the token.
Status writePrivateFile(const std::string& path, std::string_view data);

// ---- the agent's own state (.claude.json in the home folder) ----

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
// "skipDangerousModePermissionPrompt" in settings.json: the user's informed
// consent to the mode launch starts the agent in.
Result<bool> bypassConsentRecorded();
Status recordBypassConsent();
// The two marks as the commands use them: a failure leaves the file as it is
// and says in one "[提示]" line what the user will see instead.
void markClaudeOnboardedOrHint(Writer& out);
void markClaudeTrustedOrHint(std::string_view absFolder, Writer& out);

// ---- launching ----

// True when `out` is this process's standard output and that is a console.
bool isConsole(const Writer& out);
// In the console: attached, waited for, a non-zero exit is the error.
// Otherwise: a console window of its own, not waited for.
// `extraEnv` ("NAME=value") is added to the agent's environment.
Status runInteractive(Host& host, Writer& out, bool console, std::string_view name,
                      const std::string& program, const std::string& dir,
                      const std::vector<std::string>& args,
                      const std::vector<std::string>& extraEnv = {});
// A folder on a network path (\\server\share) when the agent is a command
// script: refused with what to do instead.
Status refuseNetworkFolder(std::string_view tool, const std::string& program,
                           const std::string& absFolder);
// The environment without TERM=dumb (name and value in any letter case).
std::vector<std::string> sanitizeTerm(const std::vector<std::string>& env);

}  // namespace qorin::core
