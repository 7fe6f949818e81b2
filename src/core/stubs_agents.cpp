// Agent configuration and project commands that are not built yet.
#include "core/app.h"

namespace qorin::core {

Status App::Token(std::string_view, std::string_view, Reader&, Writer&) { return fail("未知命令 token"); }
Status App::Projects(const std::vector<std::string>&, Writer&) { return fail("未知命令 projects"); }
Status App::Launch(std::string_view, std::string_view, Writer&) { return fail("未知命令 launch"); }

}  // namespace qorin::core
