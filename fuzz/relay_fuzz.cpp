// Relay addresses are typed or pasted by users. fixBaseURL only ever keeps
// the address or replaces it by an official endpoint (and says which), and
// refuses exactly the OpenAI hosts; normalizeEndpoint ignores trailing "/".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/strings.h"
#include "base/url.h"
#include "catalog/addresses.h"
#include "core/relay.h"

namespace {

bool isEndpoint(const std::string& u) {
  using namespace qorin::catalog::addresses;
  return u == kGLMEndpoint || u == kKimiEndpoint || u == kDeepSeekEndpoint ||
         u == kAnthropicEndpoint;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qorin::core;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  auto fixed = fixBaseURL(in);
  auto parsed = qorin::url::parse(qorin::trimSpace(in));
  if (!fixed) {
    // Refused: the host is one of OpenAI's.
    if (!parsed || parsed->hostname().empty()) abort();
    bool openai = false;
    for (const char* h : qorin::catalog::addresses::kOpenAIHosts)
      openai = openai || qorin::toLower(parsed->hostname()) == h;
    if (!openai) abort();
  } else if (fixed->name.empty()) {
    if (fixed->url != in || fixed->wrong) abort();
  } else {
    if (!isEndpoint(fixed->url)) abort();
    // The endpoint itself is accepted as it is.
    auto again = fixBaseURL(fixed->url);
    if (!again || again->url != fixed->url || again->wrong || again->name != fixed->name) abort();
    if (fixed->wrong != (normalizeEndpoint(in) != normalizeEndpoint(fixed->url))) abort();
  }

  const std::string norm = normalizeEndpoint(in);
  if (!norm.empty() && norm.back() == '/') abort();
  if (norm.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos) abort();
  if (parsed && !parsed->host.empty() && in.find_first_of("?#") == std::string_view::npos &&
      qorin::trimSpace(in) == in) {
    if (normalizeEndpoint(std::string(in) + "/") != norm) abort();
  }
  return 0;
}
