#include "base/strings.h"
#include "base/url.h"
#include "core/relay.h"

namespace qorin::core {

std::optional<std::string> dropVersionSuffix(std::string_view raw) {
  // Claude Code appends "/v1/messages" to the address itself, so a relay
  // address copied with its "/v1" would be asked for "/v1/v1/messages".
  auto u = url::parse(raw);
  if (!u || !u->rawQuery.empty() || !u->fragment.empty()) return std::nullopt;
  std::string_view s = raw;
  if (s.ends_with('/')) s.remove_suffix(1);
  if (s.size() < 3 || toLower(s.substr(s.size() - 3)) != "/v1") return std::nullopt;
  std::string_view path = u->rawPath;
  if (path.ends_with('/')) path.remove_suffix(1);
  // Only a path element counts: "https://v1" names a host.
  if (path.size() < 3 || toLower(path.substr(path.size() - 3)) != "/v1") return std::nullopt;
  return std::string(s.substr(0, s.size() - 3));
}

}  // namespace qorin::core
