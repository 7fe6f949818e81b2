#include "agentfiles/claude_settings.h"

#include <vector>

#include "agentfiles/private_file.h"
#include "base/strings.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/path.h"

namespace qorin::agentfiles {

namespace {

constexpr char kBypassConsent[] = "skipDangerousModePermissionPrompt";

Error settingsError(std::string_view what) { return Error("JSON 格式错误：" + std::string(what)); }

// The reader's message quotes the text around the fault, which may be a
// token stored earlier; keep only where and what.
Error withoutFileText(const Error& e) {
  std::string msg = e.message();
  if (auto pos = msg.find("; last read:"); pos != std::string::npos) msg.erase(pos);
  return Error(msg);
}

Status numbersAsDoubles(json::Value& root) {
  if (!json::withinDepth(root)) return fail(json::kTooDeepMessage);
  std::vector<json::Value*> stack{&root};
  while (!stack.empty()) {
    json::Value* v = stack.back();
    stack.pop_back();
    if (v->is_number_integer()) {
      // Claude Code reads every number as a double; writing it back in that
      // form keeps the file as its own writer would.
      *v = v->get<double>();
    } else if (v->is_structured()) {
      for (auto& child : *v) stack.push_back(&child);
    }
  }
  return ok();
}

// settings.json as it stands (an empty object when it does not exist yet).
Result<json::Value> readClaudeSettings(const std::string& path) {
  auto text = platform::readFile(path);
  if (!text) {
    if (text.error().kind() == ErrorKind::NotFound) return json::Value::object();
    return fail(text.error());
  }
  return parseClaudeSettings(*text);
}

}  // namespace

Result<std::string> claudeConfigDir() {
  if (auto dir = platform::getEnvOr("CLAUDE_CONFIG_DIR"); !dir.empty()) return dir;
  auto home = platform::homeDir();
  if (!home) return fail(home.error());
  return platform::joinPath(*home, ".claude");
}

Result<std::string> claudeSettingsPath() {
  auto dir = claudeConfigDir();
  if (!dir) return fail(dir.error());
  return platform::joinPath(*dir, "settings.json");
}

Result<json::Value> parseClaudeSettings(std::string_view text) {
  // Claude Code's reader refuses a byte-order mark; so does this one, which
  // keeps us from rewriting a file its owner cannot read.
  if (text.starts_with("\xEF\xBB\xBF")) return fail(settingsError("文件以 UTF-8 BOM 开头"));
  // Bytes saved in another encoding (GBK) would come back as U+FFFD and the
  // member would be lost on the next write.
  if (!validUTF8(text)) {
    return fail(settingsError(
        "文件含有不是 UTF-8 的字节（可能由其他工具以 GBK 等编码保存），请用文本编辑器以 UTF-8 编码重新保存"));
  }
  auto doc = json::parse(text);
  if (!doc) return fail(withoutFileText(doc.error()));
  if (doc->is_null()) return json::Value::object();
  if (!doc->is_object()) return fail(settingsError("内容不是 JSON 对象"));
  if (auto s = numbersAsDoubles(*doc); !s) return fail(s.error());
  return std::move(*doc);
}

void applyClaudeToken(json::Value& settings, std::string_view key, std::string_view endpoint,
                      std::string_view token) {
  json::Value env = json::Value::object();
  if (auto it = settings.find("env"); it != settings.end() && it->is_object()) env = std::move(*it);
  if (key == "anthropic") {
    env.erase("ANTHROPIC_BASE_URL");
    env.erase("ANTHROPIC_AUTH_TOKEN");
    env["ANTHROPIC_API_KEY"] = std::string(token);
  } else {
    env["ANTHROPIC_BASE_URL"] = std::string(endpoint);
    env["ANTHROPIC_AUTH_TOKEN"] = std::string(token);
    env.erase("ANTHROPIC_API_KEY");
  }
  settings["env"] = std::move(env);
}

Result<bool> bypassConsentRecorded() {
  auto path = claudeSettingsPath();
  if (!path) return fail(path.error());
  auto settings = readClaudeSettings(*path);
  if (!settings) return fail(settings.error());
  auto it = settings->find(kBypassConsent);
  return it != settings->end() && it->is_boolean() && it->get<bool>();
}

Status recordBypassConsent() {
  auto path = claudeSettingsPath();
  if (!path) return fail(path.error());
  auto settings = readClaudeSettings(*path);
  if (!settings) return fail(settings.error());
  (*settings)[kBypassConsent] = true;
  if (auto s = platform::mkdirAll(platform::dirName(*path), 0755); !s) return s;
  return writePrivateFile(*path, json::encode(*settings, 2) + "\n");
}

}  // namespace qorin::agentfiles
