// VS Code: finding it, running its command line, and its Chinese display
// language.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/io.h"
#include "core/host.h"
#include "platform/process.h"

namespace qorin::core {

Result<std::string> findVSCode(Host& host);
platform::Command runVSCode(const std::string& path, const std::vector<std::string>& args);
void setupVSCodeChinese(Host& host, Writer& out);
Status setVSCodeLocale(std::string_view locale);

}  // namespace qorin::core
