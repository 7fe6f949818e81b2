// `reg query` output holds the user's PATH, which is written back with one
// folder added: the value read is one trimmed line of the output, and the
// value read from a well-formed answer is exactly the value in it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/strings.h"
#include "core/installer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::string v = qorin::core::parseRegQueryValue(in);
  if (v.find('\n') != std::string::npos) abort();
  if (std::string(qorin::trimSpace(v)) != v) abort();
  if (!v.empty() && in.find(v) == std::string_view::npos) abort();

  const std::string answer =
      "\r\nHKEY_CURRENT_USER\\Environment\r\n    Path    REG_EXPAND_SZ    " + v + "\r\n\r\n";
  if (qorin::core::parseRegQueryValue(answer) != v) abort();
  return 0;
}
