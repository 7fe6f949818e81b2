// Taking secrets out of text that a user hands to someone else: the
// diagnostic report is meant to be pasted into a chat, so anything that may be
// a key, a token or a password becomes "***" before it is printed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qorin::core {

inline constexpr std::string_view kRedacted = "***";

// `text` with every occurrence of a known secret and everything that looks
// like one replaced by "***": "sk-…" keys, long runs of base64 or hex, the
// value after "Authorization:" or "x-api-key:", query parameters and
// "name=value" / "name": "value" pairs whose name says key, token, secret or
// password. A known secret is found also where it was echoed JSON-escaped
// ("\/", "\u0061"), percent-encoded or as HTML character references, in any
// mix. The user information of an address is taken out
// (url::withoutCredentials). Known secrets shorter than six characters are
// ignored (they would blank out ordinary words). The one routine for every
// text that leaves the program.
std::string redactSecrets(std::string_view text, const std::vector<std::string>& known = {});

}  // namespace qorin::core
