/*
 * Finds Codex's folder and writes the credentials file there as indented JSON. The text reaches
 * disk through writePrivateFile, and the success message is printed only after that write worked.
 */
#include "agentfiles/codex_auth.h"

#include "agentfiles/private_file.h"
#include "base/json.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/path.h"

namespace qorin::agentfiles {

Result<std::string> codexHome() {
  // An empty CODEX_HOME counts as unset.
  if (auto dir = platform::getEnvOr("CODEX_HOME"); !dir.empty()) return dir;
  auto home = platform::homeDir();
  if (!home) return fail(home.error());
  return platform::joinPath(*home, ".codex");
}

Status writeCodexAuth(std::string_view token, Writer& out) {
  auto home = codexHome();
  if (!home) return fail(home.error());
  const std::string& dir = *home;
  // The folder comes first, because the temporary file is created beside auth.json.
  if (auto s = platform::mkdirAll(dir, 0700); !s) return s;
  const std::string path = platform::joinPath(dir, "auth.json");
  // Starts from an empty object, so members of an existing auth.json are not carried over.
  json::Value doc = json::Value::object();
  doc["OPENAI_API_KEY"] = std::string(token);
  const std::string text = json::encode(doc, 2) + "\n";

  if (auto s = writePrivateFile(path, text); !s) return s;
  (void)out.write("\nCodex 官方配置完成（凭据文件：" + path +
                  "）。\nChatGPT Plus/Pro 用户也可以不填 Key，装好 Codex 后直接按提示登录。\n");
  return ok();
}

}  // namespace qorin::agentfiles
