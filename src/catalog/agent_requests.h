// How each coding agent asks its model for an answer, recorded from the agent
// itself against a loopback relay. The connection check sends the same
// request, so a relay that serves the agent also serves the check.
#pragma once

#include <span>
#include <string_view>
#include <utility>

namespace qorin::catalog {

struct AgentRequest {
  std::string_view tool;          // "claude" or "codex"
  std::string_view agentVersion;  // the agent version the request was recorded from
  std::string_view path;          // appended to the configured base address
  std::string_view modelsPath;    // the endpoint's list of models, same base
  std::string_view defaultBase;   // when the configuration names no address
  std::string_view defaultModel;  // what the agent asks for when none is configured
  // Headers the agent sends with every request, besides its credentials and
  // the content type.
  std::span<const std::pair<std::string_view, std::string_view>> headers;
};

// nullptr for a tool that is neither agent.
const AgentRequest* agentRequestFor(std::string_view tool);

// The balance page of a provider key ("glm", ...); empty when it has none.
std::string_view balancePage(std::string_view providerKey);

}  // namespace qorin::catalog
