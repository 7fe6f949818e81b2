// The token command merges its three members into the user's settings.json.
// Whatever the file holds, a merge keeps every member it does not own, sets
// the ones it owns, and writes text that reads back as the same document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/json.h"
#include "agentfiles/claude_settings.h"

namespace {

constexpr const char* kOwned[] = {"ANTHROPIC_BASE_URL", "ANTHROPIC_AUTH_TOKEN",
                                  "ANTHROPIC_API_KEY"};

bool owned(const std::string& key) {
  for (const char* k : kOwned) {
    if (key == k) return true;
  }
  return false;
}

void check(const qorin::json::Value& before, std::string_view provider) {
  using qorin::json::Value;
  // Characters the file format escapes, and text beyond ASCII.
  const std::string token = "sk-<&>\"\\令牌";
  const std::string endpoint = "https://relay.example/api?x=<1>&y=2";
  Value merged = before;
  qorin::agentfiles::applyClaudeToken(merged, provider, endpoint, token);
  if (!merged.is_object()) abort();
  for (auto it = before.begin(); it != before.end(); ++it) {
    if (it.key() == "env") continue;
    auto m = merged.find(it.key());
    if (m == merged.end() || *m != *it) abort();  // a member it does not own
  }
  if (merged.size() != before.size() + (before.contains("env") ? 0 : 1)) abort();
  const Value& env = merged["env"];
  if (!env.is_object()) abort();
  if (auto old = before.find("env"); old != before.end() && old->is_object()) {
    for (auto it = old->begin(); it != old->end(); ++it) {
      if (owned(it.key())) continue;
      auto m = env.find(it.key());
      if (m == env.end() || *m != *it) abort();
    }
  }
  if (provider == "anthropic") {
    if (env.value("ANTHROPIC_API_KEY", "") != token) abort();
    if (env.contains("ANTHROPIC_BASE_URL") || env.contains("ANTHROPIC_AUTH_TOKEN")) abort();
  } else {
    if (env.value("ANTHROPIC_AUTH_TOKEN", "") != token ||
        env.value("ANTHROPIC_BASE_URL", "") != endpoint)
      abort();
    if (env.contains("ANTHROPIC_API_KEY")) abort();
  }

  // What is written reads back as the same document. The first write may
  // normalise the text (a "-0" reads back as 0, equal in value); from then on
  // a rewrite changes nothing.
  const std::string text = qorin::json::encode(merged, 2) + "\n";
  if (text.find('<') != std::string::npos || text.find('&') != std::string::npos) abort();
  auto again = qorin::agentfiles::parseClaudeSettings(text);
  if (!again) abort();
  if (*again != merged) abort();
  const std::string second = qorin::json::encode(*again, 2) + "\n";
  auto third = qorin::agentfiles::parseClaudeSettings(second);
  if (!third || *third != *again || qorin::json::encode(*third, 2) + "\n" != second) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  auto parsed = qorin::agentfiles::parseClaudeSettings(in);
  if (!parsed) return 0;
  if (!parsed->is_object()) abort();
  check(*parsed, "glm");
  check(*parsed, "anthropic");
  return 0;
}
