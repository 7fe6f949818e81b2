// Pieces of the token, projects and launch commands that tests reach
// directly; the commands themselves are App operations.
#pragma once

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
  std::string url;   // the address to use
  std::string name;  // display name of the official service matched, or empty
  bool wrong = false;  // the typed address differs from that service's endpoint
};

// Refuses OpenAI's own hosts and replaces an address on an official host by
// that service's endpoint.
Result<FixedURL> fixBaseURL(std::string_view raw);
// scheme://host[:port]/path without trailing "/", lower-cased: the form in
// which two spellings of one endpoint compare equal.
std::string normalizeEndpoint(std::string_view raw);

// ---- token files ----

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

// ---- launching ----

// True when `out` is this process's standard output and that is a console.
bool isConsole(const Writer& out);
// In the console: attached, waited for, a non-zero exit is the error.
// Otherwise: a console window of its own, not waited for.
Status runInteractive(Host& host, Writer& out, bool console, std::string_view name, const std::string& program,
                      const std::string& dir, const std::vector<std::string>& args);
// The environment without TERM=dumb (name and value in any letter case).
std::vector<std::string> sanitizeTerm(const std::vector<std::string>& env);

}  // namespace qorin::core
