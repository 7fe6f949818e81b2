#include <vector>

#include "agentfiles/claude_settings.h"
#include "agentfiles/claude_state.h"
#include "agentfiles/codex_auth.h"
#include "agentfiles/private_file.h"
#include "base/strings.h"
#include "base/url.h"
#include "catalog/addresses.h"
#include "core/app.h"
#include "core/conflicts.h"
#include "core/relay.h"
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

Result<std::string> readToken(Reader& in) {
  LineResult r = readLine(in, kMaxTokenLine);
  if (r.status == LineResult::ReadError) return fail(r.error);
  if (r.status == LineResult::TooLong) return fail("Token 过长");
  if (r.status != LineResult::Line) return fail(errCancelled());
  if (!r.line.empty() && r.line.back() == '\r') r.line.pop_back();
  std::string token(trimSpace(r.line));
  if (token.empty()) return fail(errCancelled());
  // Every byte of the token goes into a request header as it is: a control
  // character there would end the header early.
  bool control = false, space = false;
  for (size_t i = 0; i < token.size();) {
    const char32_t c = decodeRune(token, i);
    if (isSpaceRune(c) && c != '\r' && c != '\n' && c != '\t' && c != '\v' && c != '\f') {
      space = true;
    } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      control = true;
    }
  }
  if (control)
    return fail(
        "Token 中含有控制字符（例如复制时带进的换行或不可见字符），未保存。请重新复制 Token 后再运行本命令");
  if (space)
    return fail("Token 中间含有空格，未保存。请只复制 Token 本身（中间不含空格）后再运行本命令");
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
  print(
      out,
      std::string(m::kHint) +
          " 接口地址以 http:// 开头，Token 将以明文（未加密）在网络上传输，可能被他人截获；建议改用 https:// 地址。\n");
}

// The current content of a file that is about to be replaced, or nullopt.
Result<std::optional<std::string>> readExisting(const std::string& path) {
  auto text = platform::readFile(path);
  if (text) return std::optional<std::string>(std::move(*text));
  if (text.error().kind() == ErrorKind::NotFound) return std::optional<std::string>();
  return fail(text.error());
}

}  // namespace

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
    if (auto s = agentfiles::writeCodexAuth(*token, out); !s) return s;
    printConflicts("codex", out);
    return ok();
  }

  auto path = agentfiles::claudeSettingsPath();
  if (!path) return fail(path.error());
  auto existing = readExisting(*path);
  if (!existing) return fail(existing.error());
  json::Value settings = json::Value::object();
  if (*existing) {
    auto parsed = agentfiles::parseClaudeSettings(**existing);
    if (!parsed) {
      const Error& cause = parsed.error();
      return fail(
          Error::wrap("解析现有 Claude 配置失败（" + *path + "）：" + cause.message(), cause));
    }
    settings = std::move(*parsed);
  }
  agentfiles::applyClaudeToken(settings, key, endpoint, *token);
  const std::string text = json::encode(settings, 2) + "\n";

  if (auto s = platform::mkdirAll(platform::dirName(*path), 0755); !s) return s;
  if (auto s = agentfiles::writePrivateFile(*path, text); !s) return s;

  if (key == "anthropic") {
    print(out, "\n" + info.provider.Name + " 配置完成。使用 Claude 官方端点（" +
                   catalog::addresses::kAnthropicAPIHost + "）。\n配置文件：" + *path + "\n");
  } else {
    print(out, "\n" + info.provider.Name + " 配置完成。ANTHROPIC_BASE_URL=" + endpoint +
                   "\n配置文件：" + *path + "\n");
    warnIfPlainHTTP(endpoint, out);
  }
  agentfiles::markClaudeOnboardedOrHint(out);
  printConflicts("claude", out);
  return ok();
}

}  // namespace qorin::core
