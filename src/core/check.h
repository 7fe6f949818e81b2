// The connection check: one small request, sent the way the configured agent
// sends it, and what its answer means in words a user can act on. Pieces
// that tests reach directly; the command itself is App::Check.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/io.h"
#include "base/json.h"
#include "platform/http.h"

namespace qorin::core {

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
};

// From Claude Code's settings.json; fails with the words of an "[异常]" line
// when no token is configured.
Result<CheckRequest> claudeCheckRequest(const json::Value& settings);
// From Codex's auth.json and config.toml (empty when the file is missing).
Result<CheckRequest> codexCheckRequest(std::string_view authText, std::string_view configText);

// One check's outcome as the two lines after "[检查]" say it.
struct Verdict {
  bool ok = false;
  std::string line;  // "[正常] ..." or "[异常] ..."
  std::string hint;  // "[提示] ..." (empty when ok)
};

// The answer a server gave. `models`: the endpoint's models, when they were
// listed (only asked for after a model complaint).
Verdict judgeAnswer(const CheckRequest& req, int status, std::string_view body,
                    const std::vector<std::string>& models, double seconds);
// The request got no answer: `err` from the network layer, `proxy` the proxy
// it went through (empty: direct).
Verdict judgeFailure(const CheckRequest& req, const Error& err, std::string_view proxy,
                     std::chrono::milliseconds limit);
// True when the answer names the model as the thing that is wrong, so the
// endpoint's list of models is worth asking for.
bool blamesModel(int status, std::string_view body);
// A server's text fit to quote: every copy of the token and anything else
// that looks like a key masked, line breaks flattened, at most 200 characters.
std::string scrubbed(std::string_view text, std::string_view token);
// The "id" members of a models list answer ("data": [{"id": ...}]).
std::vector<std::string> modelIDs(std::string_view body);

// Sends the request and prints the three lines; errAlreadyReported when the
// check failed (the lines say why).
Status runCheck(const CheckRequest& req, Writer& out, std::chrono::milliseconds limit);

}  // namespace qorin::core
