#include <vector>

#include "base/strings.h"
#include "base/url.h"
#include "catalog/addresses.h"
#include "core/agents.h"
#include "core/app.h"
#include "core/conflicts.h"
#include "catalog/providers.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/http.h"
#include "platform/path.h"
#include "catalog/markers.h"

namespace qorin::core {

namespace m = catalog::markers;

namespace {

// A pasted token is one line; longer input is not a token.
constexpr size_t kMaxTokenLine = 65535;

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

Result<std::string> readToken(Reader& in) {
  LineResult r = readLine(in, kMaxTokenLine);
  if (r.status == LineResult::ReadError) return fail(r.error);
  if (r.status == LineResult::TooLong) return fail("Token 过长");
  if (r.status != LineResult::Line) return fail(errCancelled());
  if (!r.line.empty() && r.line.back() == '\r') r.line.pop_back();
  std::string token(trimSpace(r.line));
  if (token.empty()) return fail(errCancelled());
  return token;
}

void print(Writer& out, std::string_view text) { (void)out.write(text); }

// What was just written may not be what the agent uses: one line per place
// that wins over it or competes with it.
void printConflicts(std::string_view tool, Writer& out) {
  for (const auto& hint : conflictHints(tool)) print(out, hint + "\n");
}

// The token goes to the address in every request the agent makes; over
// plain http anyone on the way can read it. A router on this machine is fine.
void warnIfPlainHTTP(std::string_view endpoint, Writer& out) {
  auto u = url::parse(endpoint);
  if (!u || u->scheme != "http" || platform::http::isLoopbackHost(u->hostname())) return;
  print(out, std::string(m::kHint) +
                 " 接口地址以 http:// 开头，Token 将以明文（未加密）在网络上传输，可能被他人截获；"
                 "建议改用 https:// 地址。\n");
}

// The current content of a file that is about to be replaced, or nullopt.
Result<std::optional<std::string>> readExisting(const std::string& path) {
  auto text = platform::readFile(path);
  if (text) return std::optional<std::string>(std::move(*text));
  if (text.error().kind() == ErrorKind::NotFound) return std::optional<std::string>();
  return fail(text.error());
}

}  // namespace

Result<std::string> claudeConfigDir() {
  if (auto dir = platform::getEnvOr("CLAUDE_CONFIG_DIR"); !dir.empty()) return dir;
  auto home = platform::homeDir();
  if (!home) return fail(home.error());
  return platform::joinPath(*home, ".claude");
}

Result<std::string> codexHome() {
  if (auto dir = platform::getEnvOr("CODEX_HOME"); !dir.empty()) return dir;
  auto home = platform::homeDir();
  if (!home) return fail(home.error());
  return platform::joinPath(*home, ".codex");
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
    return fail(
        settingsError("文件含有不是 UTF-8 的字节（可能由其他工具以 GBK "
                      "等编码保存），请用文本编辑器以 UTF-8 编码重新保存"));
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

Status writePrivateFile(const std::string& linkOrPath, std::string_view data) {
  // A settings file kept in a dotfiles folder and linked here stays linked.
  auto path = platform::writeTarget(linkOrPath);
  if (!path) return fail(path.error());
  // The temporary file is new and owner-only (a leftover NAME.tmp with wider
  // permissions is replaced, not reused), and private to this writer until
  // it is whole.
  auto tmp = platform::writeTempSibling(*path, data, 0600);
  if (!tmp) return fail(tmp.error());
  if (auto s = platform::replaceWithTemp(*tmp, *path); !s) {
    (void)platform::removeFile(*tmp);
    return s;
  }
  return ok();
}

Status writeCodexAuth(std::string_view token, Writer& out) {
  auto home = codexHome();
  if (!home) return fail(home.error());
  const std::string& dir = *home;
  if (auto s = platform::mkdirAll(dir, 0700); !s) return s;
  const std::string path = platform::joinPath(dir, "auth.json");
  json::Value doc = json::Value::object();
  doc["OPENAI_API_KEY"] = std::string(token);
  const std::string text = json::encode(doc, 2) + "\n";

  if (auto s = writePrivateFile(path, text); !s) return s;
  print(out, "\nCodex 官方配置完成（凭据文件：" + path +
                 "）。\nChatGPT Plus/Pro 用户也可以不填 Key，装好 Codex 后直接按提示登录。\n");
  return ok();
}

Status App::Token(std::string_view provider, std::string_view baseURL, Reader& in, Writer& out) {
  const std::string key = toLower(trimSpace(provider));
  const catalog::ProviderLookup info = catalog::ProviderInfo(key);
  if (!info.found)
    return fail("未知服务 " + quote(provider) + "（glm/kimi/deepseek/anthropic/openai/other）");

  // Every check happens before the prompt, so a rejected command never reads
  // the token.
  std::string endpoint;
  if (!baseURL.empty()) {
    if (!url::isHTTPURL(baseURL)) return fail("接口地址无效：" + std::string(baseURL));
    endpoint = baseURL;
  } else {
    endpoint = info.provider.BaseURL;
    if (endpoint.empty() && key != "anthropic" && key != "openai") {
      return fail("请提供中转站接口地址（--base-url，一般以 https:// 开头、/api/anthropic 结尾）");
    }
  }
  if (key == "other") {
    auto fixed = fixBaseURL(endpoint);
    if (!fixed) return fail(fixed.error());
    if (fixed->url != endpoint) {
      if (fixed->wrong)
        print(out, std::string(m::kHint) + " 检测到 " + fixed->name +
                       " 的接口地址贴错了，已自动纠正为官方端点。\n");
      endpoint = fixed->url;
    }
    if (auto trimmed = dropVersionSuffix(endpoint)) {
      print(out, std::string(m::kHint) +
                     " 中转站接口地址不应以 /v1 结尾（Claude Code 会自动加上），已改为 " +
                     *trimmed + "。\n");
      endpoint = *trimmed;
    }
  }

  print(out, "请粘贴 API Token 并回车：");
  auto token = [&] {
    platform::HiddenConsoleInput hidden;
    return readToken(in);
  }();
  if (!token) return fail(token.error());

  if (key == "openai") {
    if (auto s = writeCodexAuth(*token, out); !s) return s;
    printConflicts("codex", out);
    return ok();
  }

  auto path = claudeSettingsPath();
  if (!path) return fail(path.error());
  auto existing = readExisting(*path);
  if (!existing) return fail(existing.error());
  json::Value settings = json::Value::object();
  if (*existing) {
    auto parsed = parseClaudeSettings(**existing);
    if (!parsed) {
      const Error& cause = parsed.error();
      return fail(
          Error::wrap("解析现有 Claude 配置失败（" + *path + "）：" + cause.message(), cause));
    }
    settings = std::move(*parsed);
  }
  applyClaudeToken(settings, key, endpoint, *token);
  const std::string text = json::encode(settings, 2) + "\n";

  if (auto s = platform::mkdirAll(platform::dirName(*path), 0755); !s) return s;
  if (auto s = writePrivateFile(*path, text); !s) return s;

  if (key == "anthropic") {
    print(out, "\n" + info.provider.Name + " 配置完成。使用 Claude 官方端点（" +
                   catalog::addresses::kAnthropicAPIHost + "）。\n配置文件：" + *path + "\n");
  } else {
    print(out, "\n" + info.provider.Name + " 配置完成。ANTHROPIC_BASE_URL=" + endpoint +
                   "\n配置文件：" + *path + "\n");
    warnIfPlainHTTP(endpoint, out);
  }
  markClaudeOnboardedOrHint(out);
  printConflicts("claude", out);
  return ok();
}

}  // namespace qorin::core
