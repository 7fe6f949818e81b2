// The requirement documents of a project folder.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace qorin::core {

Result<std::vector<std::string>> collectMarkdown(const std::string& folder);

}  // namespace qorin::core
