// Network commands that are not built yet.
#include "core/app.h"

namespace qorin::core {

Status App::Register(std::string_view, Writer&) { return fail("未知命令 register"); }
Status App::Download(const Context&, std::string_view, std::string_view, std::string_view, Writer&) {
  return fail("未知命令 download");
}

}  // namespace qorin::core
