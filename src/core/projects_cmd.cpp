#include "base/strings.h"
#include "core/app.h"
#include "platform/fs.h"
#include "projects/projects.h"

namespace qorin::core {

Status App::Projects(const std::vector<std::string>& args, Writer& out) {
  if (args.empty()) {
    auto list = projects::List();
    if (!list) return fail(list.error());
    // One "path<TAB>tool" line per entry: the desktop program parses this.
    std::string text;
    for (const auto& e : *list) text += e.Path + "\t" + e.Tool + "\n";
    if (!text.empty()) return out.write(text);
    return ok();
  }
  if (args.size() < 2 || args[0] != "add")
    return fail("用法：qorin projects add DIR [claude|codex]");

  auto abs = platform::absPath(args[1]);
  if (!abs) return fail(abs.error());
  auto st = platform::stat(*abs);
  if (!st || !st->isDir) return fail("项目路径不是目录：" + *abs);
  const std::string tool = args.size() == 3 ? toLower(args[2]) : std::string("claude");
  if (tool != "claude" && tool != "codex") return fail("工具只支持 claude 或 codex");
  if (auto s = projects::Add(*abs, tool); !s) return s;
  return out.write("已记录项目： " + *abs + " （" + tool + "）\n");
}

}  // namespace qorin::core
