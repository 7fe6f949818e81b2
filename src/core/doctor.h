// Pieces of the environment check that other commands share.
#pragma once

#include <string>
#include <string_view>

#include "core/host.h"

namespace qorin::core {

std::string firstLine(std::string_view text);
std::string pythonCmd(Host& host);

}  // namespace qorin::core
