#include "base/strings.h"
#include "base/url.h"
#include "core/app.h"
#include "sources/sources.h"

namespace qorin::core {

Status App::Sources(const std::vector<std::string>& args, Writer& out) {
  auto loaded = sources::Load();
  if (!loaded.status) return loaded.status;
  sources::Config cfg = std::move(loaded.config);
  if (args.empty()) {
    return out.write("npm: " + cfg.NPMRegistry + "\npip: " + cfg.PipIndexURL + "\n");
  }
  if (args.size() != 3 || args[0] != "set") return fail("用法：qorin sources set npm|pip URL");
  const std::string& kind = args[1];
  std::string value = args[2];
  if (!url::isHTTPURL(value)) return fail("请提供有效 HTTP(S) URL");
  if (kind != "npm" && kind != "pip") return fail("未知源类型 " + quote(kind));
  while (!value.empty() && value.back() == '/') value.pop_back();
  (kind == "npm" ? cfg.NPMRegistry : cfg.PipIndexURL) = value;
  if (auto s = sources::Save(cfg); !s) return s;
  return out.write("源配置已保存；使用前仍需验证实际网络可用性。\n");
}

}  // namespace qorin::core
