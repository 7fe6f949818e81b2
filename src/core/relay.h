// The relay address a user types for a Claude Code provider: official hosts
// recognised and corrected, OpenAI's refused, a copied "/v1" dropped.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace qorin::core {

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

}  // namespace qorin::core
