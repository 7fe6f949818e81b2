// Commands of the environment installer that are not built yet.
#include "core/app.h"

namespace qorin::core {

Status App::Setup(Reader&, Writer&) { return fail("未知命令 setup"); }
Status App::Preset(std::string_view, Reader&, Writer&) { return fail("未知命令 preset"); }
Status App::Install(std::string_view, Reader&, Writer&) { return fail("未知命令 install"); }
Status App::Doctor(Writer&) { return fail("未知命令 doctor"); }
Status App::Docs(std::string_view, Writer&) { return fail("未知命令 docs"); }

}  // namespace qorin::core
