// The connection check: one small request, sent the way the configured agent
// sends it, and what its answer means in words a user can act on. Pieces
// that tests reach directly; the command itself is App::Check.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/io.h"
#include "base/json.h"
#include "platform/http.h"

namespace qorin::core {

// Why the configured key cannot be sent.
enum class KeyFault {
  None,
  Unset,              // the variable is not set, or blank
  ControlCharacters,  // it would break the request's header
};

// What the check sends, read from the agent's own configuration.
struct CheckRequest {
  std::string tool;         // "claude" or "codex"
  std::string providerKey;  // catalogue key: glm, kimi, deepseek, anthropic, openai, other
  std::string name;         // the service as the lines name it
  std::string base;         // the configured base address (or the agent's default)
  std::string url;          // the request's address
  std::string modelsURL;    // the endpoint's list of models
  std::string model;
  std::string token;
  std::string tokenHeader;          // "Authorization" or "x-api-key"
  platform::http::Headers headers;  // credentials first, then the agent's own
  std::string body;
  // Codex: the provider named in config.toml (empty: the official service),
  // and the environment variable its key comes from (env_key).
  std::string providerID;
  std::string keyVariable;
  KeyFault keyFault = KeyFault::None;
};

// One check's outcome as the two lines after "[检查]" say it.
struct Verdict {
  bool ok = false;
  std::string line;  // "[正常] ..." or "[异常] ..."
  std::string hint;  // "[提示] ..." (empty when ok)
};

// From Claude Code's settings.json; fails with the words of an "[异常]" line
// when no token is configured.
Result<CheckRequest> claudeCheckRequest(const json::Value& settings);
// From Codex's auth.json and config.toml (empty when the file is missing),
// with the key Codex would send: a provider's env_key names an environment
// variable (looked up in `env`), requires_openai_auth or the official service
// take auth.json's key, any other provider gets none. A variable that is not
// set or holds nothing usable makes a request with a keyFault, never sent.
Result<CheckRequest> codexCheckRequest(std::string_view authText, std::string_view configText,
                                       const platform::http::EnvLookup& env);
// Why a request read from the settings cannot be sent, in the lines of a
// failed check; nullopt when it can.
std::optional<Verdict> requestProblem(const CheckRequest& req);

// The answer a server gave. `models`: the endpoint's models, when they were
// listed (only asked for after a model complaint). Of the answer's own words
// only its parsed error message is ever quoted, with the key masked in every
// form an echo may take, on one line and cut.
Verdict judgeAnswer(const CheckRequest& req, int status, std::string_view body,
                    const std::vector<std::string>& models, double seconds);
// The server answered with a redirect to `location`, which the check never
// follows: the key is meant for the configured host alone.
Verdict judgeRedirect(const CheckRequest& req, int status, std::string_view location);
// The request got no answer: `err` from the network layer, `proxy` the proxy
// it went through (empty: direct).
Verdict judgeFailure(const CheckRequest& req, const Error& err, std::string_view proxy,
                     std::chrono::milliseconds limit);
// True when the answer names the model as the thing that is wrong, so the
// endpoint's list of models is worth asking for.
bool blamesModel(int status, std::string_view body);
// The "id" members of a models list answer ("data": [{"id": ...}]).
std::vector<std::string> modelIDs(std::string_view body);

// How long a check may take: the answer's head must come within `answer`
// (and the body may pause no longer), and the whole check, the list of
// models included, ends after `whole` however slowly a server sends.
struct CheckLimits {
  std::chrono::milliseconds answer;
  std::chrono::milliseconds whole;
};

// Sends the request and prints the three lines; errAlreadyReported when the
// check failed (the lines say why).
Status runCheck(const CheckRequest& req, Writer& out, CheckLimits limits);

}  // namespace qorin::core
