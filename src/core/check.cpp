#include "core/check.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>

#include <fmt/format.h>

#include "base/strings.h"
#include "base/url.h"
#include "catalog/addresses.h"
#include "catalog/agent_requests.h"
#include "catalog/markers.h"
#include "catalog/providers.h"
#include "agentfiles/claude_settings.h"
#include "agentfiles/codex_auth.h"
#include "core/app.h"
#include "core/redact.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/path.h"

namespace qorin::core {

namespace m = catalog::markers;
namespace a = catalog::addresses;

const Error& errAlreadyReported() {
  static const Error e("连接测试未通过");
  return e;
}

namespace {

constexpr size_t kQuoteChars = 200;
// A model list longer than this is cut: the line must stay readable.
constexpr size_t kListedModels = 12;
constexpr size_t kModelNameChars = 64;
// Names and addresses from the agents' files, as the lines show them.
constexpr size_t kSettingChars = 64;
constexpr size_t kAddressChars = 200;
// More of an answer than this says nothing a user needs.
constexpr size_t kMaxAnswer = 64 * 1024;

std::string hostOf(std::string_view address) {
  auto u = url::parse(address);
  return u ? asciiLower(u->hostname()) : std::string();
}

template <size_t N>
bool hostIn(std::string_view host, const char* const (&hosts)[N]) {
  for (const char* h : hosts) {
    if (host == h) return true;
  }
  return false;
}

std::string withoutTrailingSlash(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// A name from a settings file inside one of our lines: it must not start
// lines of its own.
std::string shownSetting(std::string_view name) { return oneLine(name, kSettingChars); }

// An address from a settings file or a server: never its user, password or
// a key in its query.
std::string shownAddress(std::string_view address) {
  return oneLine(url::withoutCredentials(address), kAddressChars);
}

std::string textMember(const json::Value& obj, std::string_view key) {
  if (!obj.is_object()) return {};
  auto it = obj.find(std::string(key));
  if (it == obj.end() || !it->is_string()) return {};
  return std::string(trimSpace(it->get<std::string>()));
}

// The service behind a Claude Code base address, by its host.
std::string claudeProviderKey(std::string_view base) {
  if (base.empty()) return "anthropic";
  const std::string host = hostOf(base);
  if (hostIn(host, a::kGLMHosts)) return "glm";
  if (hostIn(host, a::kKimiHosts)) return "kimi";
  if (hostIn(host, a::kDeepSeekHosts)) return "deepseek";
  if (hostIn(host, a::kAnthropicHosts)) return "anthropic";
  return "other";
}

std::string displayName(std::string_view key, std::string_view base) {
  if (key == "other") return fmt::format("第三方中转站（{}）", shownSetting(hostOf(base)));
  return catalog::ProviderInfo(key).provider.Name;
}

void fillRequest(CheckRequest& r, const catalog::AgentRequest& agent, std::string base) {
  r.base = base.empty() ? std::string(agent.defaultBase) : std::move(base);
  const std::string root = withoutTrailingSlash(r.base);
  r.url = root + std::string(agent.path);
  r.modelsURL = root + std::string(agent.modelsPath);
  for (const auto& [name, value] : agent.headers) r.headers.emplace_back(name, value);
}

// The one line of a TOML file's key = "value" form that config.toml uses for
// the members read here (and key = true for its switches); other syntax is
// skipped.
struct TomlText {
  std::string section, key, value;
  bool quoted = true;  // false: a bare value (a boolean or a number)
};

std::vector<TomlText> tomlStrings(std::string_view text) {
  std::vector<TomlText> out;
  std::string section;
  for (const std::string& raw : split(text, "\n")) {
    std::string_view line = trimSpace(raw);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      auto close = line.rfind(']');
      section = std::string(trimSpace(
          line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
      std::erase(section, '"');
      continue;
    }
    auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string key(trimSpace(line.substr(0, eq)));
    std::erase(key, '"');
    std::string_view v = trimSpace(line.substr(eq + 1));
    if (!v.empty() && v.front() != '"' && v.front() != '\'') {
      out.push_back({section, key, std::string(trimSpace(v.substr(0, v.find('#')))), false});
      continue;
    }
    if (v.size() < 2) continue;
    auto end = v.find(v.front(), 1);
    if (end == std::string_view::npos) continue;
    out.push_back({section, key, std::string(v.substr(1, end - 1))});
  }
  return out;
}

// ---- reading an answer ----

struct Answer {
  bool json = false;
  bool html = false;
  bool error = false;  // a JSON answer with an "error" member
  std::string type, code, message;
  std::string lowered;  // type, code and message together, lower-cased
};

std::string scalarText(const json::Value& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<long long>());
  return {};
}

Answer readAnswer(std::string_view body) {
  Answer a;
  const std::string_view t = trimSpace(body);
  a.html = t.starts_with("<") || containsFold(t.substr(0, 512), "<html");
  if (auto v = json::parse(t, true); v && v->is_object()) {
    a.json = true;
    a.error = v->contains("error") && !(*v)["error"].is_null();
    const json::Value* err = &*v;
    if (auto it = v->find("error"); it != v->end() && it->is_object()) err = &*it;
    const json::Value* whole = &*v;
    for (const json::Value* src : {err, whole}) {
      if (a.type.empty() && src->contains("type")) a.type = scalarText((*src)["type"]);
      if (a.code.empty() && src->contains("code")) a.code = scalarText((*src)["code"]);
      for (const char* k : {"message", "msg", "error_msg"}) {
        if (a.message.empty() && src->contains(k)) a.message = scalarText((*src)[k]);
      }
    }
    if (auto it = v->find("error"); a.message.empty() && it != v->end() && it->is_string())
      a.message = it->get<std::string>();
  }
  a.lowered = asciiLower(a.type + " " + a.code + " " + a.message);
  return a;
}

bool mentionsAny(std::string_view text, std::initializer_list<std::string_view> words) {
  for (auto w : words) {
    if (text.find(w) != std::string_view::npos) return true;
  }
  return false;
}

bool saysAuth(const Answer& a) {
  if (a.type == "authentication_error" || a.type == "invalid_authentication_error" ||
      a.code == "invalid_api_key")
    return true;
  for (auto c : {"1000", "1001", "1002", "1003", "1004"}) {
    if (a.code == c) return true;
  }
  return mentionsAny(a.lowered, {"authentication fails", "invalid api key", "invalid x-api-key",
                                 "incorrect api key", "无效的令牌", "身份验证失败", "令牌已过期"});
}

bool saysBalance(const Answer& a) {
  if (a.code == "insufficient_quota" || a.code == "1113" ||
      a.type == "exceeded_current_quota_error" || a.type == "insufficient_quota")
    return true;
  return mentionsAny(a.lowered, {"insufficient balance", "credit balance is too low", "余额不足",
                                 "欠费", "额度已用尽", "额度不足"});
}

bool saysRegion(int status, const Answer& a) {
  if (a.code == "unsupported_country_region_territory") return true;
  return status == 403 &&
         mentionsAny(a.lowered, {"request not allowed", "country", "region", "territory"});
}

bool saysModel(const Answer& a) {
  if (a.code == "1211" || a.code == "model_not_found" || a.type == "resource_not_found_error")
    return true;
  if (a.type == "not_found_error" && a.lowered.find("model") != std::string::npos) return true;
  if (mentionsAny(a.lowered, {"模型不存在", "无可用渠道"})) return true;
  return a.lowered.find("model") != std::string::npos &&
         mentionsAny(a.lowered, {"not found", "does not exist", "not exist", "not supported",
                                 "unknown model", "invalid model"});
}

std::string seconds(double s) { return fmt::format("{:.1f}", s); }

std::string tokenPageHint(const CheckRequest& r) {
  // Codex takes such a provider's key from the variable alone; what the
  // token command writes does not reach it.
  if (!r.keyVariable.empty()) {
    return fmt::format(
        "{} 请到服务商网站重新复制 Token，重新设置环境变量 {}，再重新打开本程序后测试", m::kHint,
        shownSetting(r.keyVariable));
  }
  if (r.tool == "codex" && r.token.empty()) {
    return fmt::format(
        "{} Codex 不会给 config.toml 里的服务商 {} 发送任何 Token：请在 [model_providers.{}] 里加上 "
        "env_key = \"变量名\"，并把 Token 设为同名的用户环境变量",
        m::kHint, shownSetting(r.providerID), shownSetting(r.providerID));
  }
  const auto page = catalog::ProviderInfo(r.providerKey).provider.TokenURL;
  if (page.empty())
    return std::string(m::kHint) +
           " 请到中转站网站的「令牌 / API Key」页面重新复制 Token，再点「获取 AI Token」重新填写";
  return fmt::format(
      "{} 请到 {} 重新复制 Token（注意不要多复制空格），再点「获取 AI Token」重新填写", m::kHint,
      page);
}

std::string modelSetting(const CheckRequest& r) {
  if (r.tool == "codex") return "Codex 配置文件 .codex/config.toml 里的 model = \"模型名\"";
  return "Claude Code 配置文件 .claude/settings.json 的 env 里的 ANTHROPIC_MODEL";
}

std::string expectedForm(const CheckRequest& r) {
  if (r.tool == "codex") return "https://服务商域名/v1";
  return "https://服务商域名/api/anthropic 或中转站给出的 Claude Code 接口地址";
}

bool officialForeignHost(std::string_view host) {
  return hostIn(host, a::kAnthropicHosts) || hostIn(host, a::kOpenAIHosts);
}

std::string defaultPort(std::string_view scheme) { return scheme == "https" ? "443" : "80"; }

// The base address that makes the request land where a redirect pointed,
// when the redirect stays on the configured server (or only moves it from
// http to https) and keeps the request's own path at its end: a missing
// "/v1" or a trailing "/" the server insists on.
std::optional<std::string> baseAfterRedirect(const CheckRequest& r, std::string_view location) {
  auto from = url::parse(r.url);
  auto to = url::parse(location);
  if (!from || !to || to->hasUser || asciiLower(to->hostname()) != asciiLower(from->hostname()))
    return std::nullopt;
  const std::string fromPort = from->port().empty() ? defaultPort(from->scheme) : from->port();
  const std::string toPort = to->port().empty() ? defaultPort(to->scheme) : to->port();
  const bool sameOrigin = to->scheme == from->scheme && toPort == fromPort;
  const bool upgraded = from->scheme == "http" && to->scheme == "https" && to->port().empty();
  if (!sameOrigin && !upgraded) return std::nullopt;
  const std::string root = withoutTrailingSlash(r.base);
  std::string tail = r.url.substr(std::min(root.size(), r.url.size()));
  tail.resize(std::min(tail.size(), tail.find_first_of("?#")));
  std::string path = to->rawPath;
  if (path.ends_with('/') && !tail.ends_with('/')) path.pop_back();
  if (tail.empty() || !path.ends_with(tail)) return std::nullopt;
  const std::string base =
      fmt::format("{}://{}{}", to->scheme, to->host, path.substr(0, path.size() - tail.size()));
  if (base == root) return std::nullopt;
  return base;
}

}  // namespace

// ---- building the request ----

Result<CheckRequest> claudeCheckRequest(const json::Value& settings) {
  const json::Value empty = json::Value::object();
  const json::Value& env =
      settings.is_object() && settings.contains("env") && settings["env"].is_object()
          ? settings["env"]
          : empty;
  CheckRequest r;
  r.tool = "claude";
  const catalog::AgentRequest& agent = *catalog::agentRequestFor("claude");
  const std::string base = textMember(env, "ANTHROPIC_BASE_URL");
  if (auto t = textMember(env, "ANTHROPIC_AUTH_TOKEN"); !t.empty()) {
    r.token = t;
    r.tokenHeader = "Authorization";
    r.headers.emplace_back("Authorization", "Bearer " + t);
  } else if (auto k = textMember(env, "ANTHROPIC_API_KEY"); !k.empty()) {
    r.token = k;
    r.tokenHeader = "x-api-key";
    r.headers.emplace_back("x-api-key", k);
  } else {
    return fail("还没有为 Claude Code 配置 Token");
  }
  r.providerKey = claudeProviderKey(base);
  r.name = displayName(r.providerKey, base.empty() ? a::kAnthropicEndpoint : base);
  fillRequest(r, agent, base);
  // The model the agent will ask for: its main model setting, else the
  // model of the family it starts in, else its built-in default.
  r.model = textMember(env, "ANTHROPIC_MODEL");
  if (r.model.empty()) r.model = textMember(env, "ANTHROPIC_DEFAULT_OPUS_MODEL");
  if (r.model.empty()) r.model = agent.defaultModel;
  json::Value body = {{"model", r.model},
                      {"max_tokens", 1},
                      {"messages", json::Value::array({{{"role", "user"}, {"content", "hi"}}})}};
  r.body = json::encode(body);
  return r;
}

Result<CheckRequest> codexCheckRequest(std::string_view authText, std::string_view configText,
                                       const platform::http::EnvLookup& env) {
  CheckRequest r;
  r.tool = "codex";
  const catalog::AgentRequest& agent = *catalog::agentRequestFor("codex");

  std::string provider, base, openaiBase;
  bool openaiAuth = true;
  const auto entries = tomlStrings(configText);
  for (const auto& e : entries) {
    if (!e.section.empty() || !e.quoted) continue;
    if (e.key == "model") r.model = e.value;
    if (e.key == "model_provider") provider = e.value;
    if (e.key == "openai_base_url") openaiBase = e.value;
  }
  if (!provider.empty() && provider != "openai") {
    r.providerID = provider;
    openaiAuth = false;
    for (const auto& e : entries) {
      if (e.section != "model_providers." + provider) continue;
      if (e.key == "base_url" && e.quoted) base = e.value;
      if (e.key == "env_key" && e.quoted) r.keyVariable = std::string(trimSpace(e.value));
      if (e.key == "requires_openai_auth" && !e.quoted) openaiAuth = e.value == "true";
    }
  } else {
    base = openaiBase;
  }
  // Codex's own rules, seen with the real agent against a loopback relay:
  // env_key wins and its value goes out as it is (a blank one stops Codex
  // before it sends anything); auth.json's key only where the official
  // service or requires_openai_auth asks for it; otherwise no key at all.
  if (!r.keyVariable.empty()) {
    const std::string value = env(r.keyVariable).value_or("");
    if (trimSpace(value).empty()) {
      r.keyFault = KeyFault::Unset;
    } else if (std::any_of(value.begin(), value.end(), [](char c) {
                 return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
               })) {
      r.keyFault = KeyFault::ControlCharacters;
    } else {
      r.token = value;
    }
  } else if (openaiAuth) {
    auto auth = json::parse(authText);
    if (auth && auth->is_object()) r.token = textMember(*auth, "OPENAI_API_KEY");
    if (r.token.empty()) return fail("还没有为 Codex 配置 Token");
  }
  if (!r.token.empty()) {
    r.tokenHeader = "Authorization";
    r.headers.emplace_back("Authorization", "Bearer " + r.token);
  }
  const std::string host = hostOf(base.empty() ? a::kOpenAIEndpoint : base);
  r.providerKey = hostIn(host, a::kOpenAIHosts) ? "openai" : "other";
  r.name = displayName(r.providerKey, base);
  fillRequest(r, agent, base);
  if (r.model.empty()) r.model = agent.defaultModel;
  json::Value body = {
      {"model", r.model},
      {"input",
       json::Value::array(
           {{{"type", "message"},
             {"role", "user"},
             {"content", json::Value::array({{{"type", "input_text"}, {"text", "hi"}}})}}})},
      {"store", false},
      {"stream", false}};
  r.body = json::encode(body);
  return r;
}

// ---- judging ----

std::vector<std::string> modelIDs(std::string_view body) {
  std::vector<std::string> ids;
  auto v = json::parse(body, true);
  if (!v || !v->is_object()) return ids;
  auto it = v->find("data");
  if (it == v->end() || !it->is_array()) return ids;
  for (const auto& item : *it) {
    if (auto id = textMember(item, "id"); !id.empty()) ids.push_back(id);
  }
  return ids;
}

bool blamesModel(int status, std::string_view body) {
  if (status >= 200 && status < 300) return false;
  const Answer a = readAnswer(body);
  return !a.html && !saysAuth(a) && !saysBalance(a) && saysModel(a);
}

namespace {

Verdict bad(std::string line, std::string hint) {
  return Verdict{false, std::string(m::kFaulty) + " " + line, std::string(m::kHint) + " " + hint};
}

}  // namespace

std::optional<Verdict> requestProblem(const CheckRequest& r) {
  const std::string variable = shownSetting(r.keyVariable);
  const std::string provider = shownSetting(r.providerID);
  switch (r.keyFault) {
    case KeyFault::None:
      return std::nullopt;
    case KeyFault::Unset:
      return bad(
          fmt::format("Codex 的服务商 {} 要从环境变量 {} 读取 Token，但这个变量没有设置或是空的",
                      provider, variable),
          fmt::format("请把服务商的 Token 设为用户环境变量 {}，再重新打开本程序后测试；"
                      "Codex 只从这个变量读取该服务商的 Token",
                      variable));
    case KeyFault::ControlCharacters:
      return bad(
          fmt::format("环境变量 {} 里的 Token 含有换行等控制字符，无法作为 Token 发送", variable),
          fmt::format("请重新复制 Token（只复制 Token 本身），重新设置环境变量 {} 后再测试",
                      variable));
  }
  return std::nullopt;
}

Verdict judgeAnswer(const CheckRequest& r, int status, std::string_view body,
                    const std::vector<std::string>& models, double secs) {
  const Answer a = readAnswer(body);
  const std::string model = shownSetting(r.model);
  // Relays that always stream answer with events rather than one document;
  // only a web page or an error member makes a 2xx answer a failure.
  if (status >= 200 && status < 300 && !a.html && !a.error) {
    return {true,
            fmt::format("{} 连接成功：{} 的模型 {} 已回复（耗时 {} 秒）", m::kHealthy, r.name,
                        model, seconds(secs)),
            ""};
  }
  const std::string addressProblem =
      fmt::format("接口地址 {} 不是 API 地址：服务器回的是网页或找不到接口（HTTP {}）",
                  shownAddress(r.base), status);
  const std::string addressHint = fmt::format(
      "请填写服务商给出的 API 接口地址（形如 {}），而不是网站首页或控制台的地址", expectedForm(r));
  if (a.html) return bad(addressProblem, addressHint);
  if (status == 401 || saysAuth(a)) {
    Verdict v =
        bad(fmt::format("Token 无效或已过期：{} 不认这个 Token（HTTP {}）", r.name, status), "");
    v.hint = tokenPageHint(r);
    return v;
  }
  if (status == 402 || saysBalance(a)) {
    const auto page = catalog::balancePage(r.providerKey);
    return bad(fmt::format("{} 的账户余额不足或额度已用完（HTTP {}）", r.name, status),
               page.empty() ? std::string("请到中转站网站充值或购买额度后再试")
                            : fmt::format("请到 {} 充值后再试", page));
  }
  if (saysRegion(status, a)) {
    return bad(fmt::format("{} 拒绝为当前网络所在的地区提供服务（HTTP {}）", r.name, status),
               "该服务不支持从这里访问；请改用国内服务（GLM、Kimi、DeepSeek）或可用的中转站");
  }
  if (saysModel(a)) {
    std::string list;
    size_t listed = 0;
    for (const std::string& id : models) {
      const std::string name = oneLine(id, kModelNameChars);
      if (name.empty()) continue;
      if (listed == kListedModels) {
        list += " 等";
        break;
      }
      list += (listed++ ? "、" : "") + name;
    }
    return bad(
        fmt::format("{} 不提供模型 {}（HTTP {}）", r.name, model, status),
        list.empty()
            ? fmt::format("请在服务商的文档里查到可用的模型名，写进 {}", modelSetting(r))
            : fmt::format("这个接口提供的模型有：{}；请把其中一个写进 {}", list, modelSetting(r)));
  }
  if (status == 404) return bad(addressProblem, addressHint);
  if (status == 429) {
    return bad(fmt::format("请求太频繁，{} 暂时不接受新的请求（HTTP 429）", r.name),
               "请等一分钟后再测试");
  }
  if (status >= 500) {
    return bad(fmt::format("{} 的服务暂时出了故障（HTTP {}）", r.name, status),
               "这是服务方的问题，与你的配置无关；请过几分钟再试");
  }
  // Only the message the server meant for people, never the raw answer: a
  // body may echo the request, key included, in any encoding.
  const std::string quoted = oneLine(redactSecrets(a.message, {r.token}), kQuoteChars);
  return bad(fmt::format("{} 返回了错误（HTTP {}）{}{}", r.name, status, quoted.empty() ? "" : "：",
                         quoted),
             "请对照上面的信息检查 Token、接口地址和模型设置；仍看不懂可把这一行发给服务商的客服");
}

Verdict judgeRedirect(const CheckRequest& r, int status, std::string_view location) {
  const std::string line = fmt::format(
      "接口地址 {} 跳转到了 {}（HTTP {}）：为了不把 Token 交给别的地址，测试没有跟着跳转",
      shownAddress(r.base), shownAddress(location), status);
  if (auto base = baseAfterRedirect(r, location)) {
    return bad(line,
               fmt::format("请把接口地址改为 {}（服务器要求的写法）后再测试", shownAddress(*base)));
  }
  return bad(line, fmt::format("请向服务商确认 API 接口地址（形如 {}），填写不会跳转的地址",
                               expectedForm(r)));
}

Verdict judgeFailure(const CheckRequest& r, const Error& err, std::string_view proxy,
                     std::chrono::milliseconds limit) {
  const std::string host = shownSetting(hostOf(r.url));
  const std::string via = proxy.empty() ? "，未使用代理" : fmt::format("，经过代理 {}", proxy);
  if (err.is(platform::http::errCertificate())) {
    return bad(
        fmt::format("{} 的证书不受信任或已过期，无法建立安全连接", host),
        "常见原因是杀毒/安全软件或代理在检查 HTTPS 流量：请在其中关闭 HTTPS 扫描或信任该站点，并确认电脑的日期和时间正确");
  }
  std::string what;
  if (err.kind() == ErrorKind::Timeout) {
    what = fmt::format("{} 秒内没有应答", limit.count() / 1000);
  } else if (err.is(platform::http::errUnreachable())) {
    what = "连接失败或被中断";
  } else {
    what = "请求没有完成";
  }
  std::string hint;
  if (!proxy.empty() && officialForeignHost(host)) {
    hint = fmt::format(
        "请确认代理 {} 正在运行并能访问境外网站；也可以改用国内服务（GLM、Kimi、DeepSeek）或中转站，它们无需代理",
        proxy);
  } else if (officialForeignHost(host)) {
    hint =
        "Anthropic 和 OpenAI 的官方服务在中国大陆一般需要代理才能访问：请在系统中设置代理（或设置 HTTPS_PROXY 环境变量）后再试；国内服务（GLM、Kimi、DeepSeek）和中转站无需代理";
  } else if (!proxy.empty()) {
    hint = fmt::format("请确认代理 {} 正在运行并能上网；国内服务通常不需要代理，也可以关掉代理再试",
                       proxy);
  } else {
    hint = "请检查网络是否通畅、接口地址是否抄对；公司或学校网络可能需要先设置代理";
  }
  return bad(fmt::format("无法连接到 {}（{}{}）", host, what, via), hint);
}

// ---- running ----

namespace {

struct Reply {
  int status = 0;
  std::string body;
  std::string location;   // of a redirect
  bool cutShort = false;  // the check's time ran out before the body's end
};

// Sent with the check's context, whose deadline is the end of the whole
// check; never following a redirect, so the key reaches the configured host
// alone.
Result<Reply> exchange(const platform::http::Client& client, const Context& ctx,
                       const CheckRequest& r, bool post, const std::string& address) {
  using platform::http::Redirects;
  auto resp =
      post ? client.post(ctx, address, "application/json", r.body, r.headers, Redirects::Return)
           : client.get(ctx, address, r.headers, Redirects::Return);
  if (!resp) return fail(resp.error());
  Reply reply;
  reply.status = (*resp)->status;
  reply.location = (*resp)->location;
  char buf[8192];
  while (reply.body.size() < kMaxAnswer) {
    auto n = (*resp)->read(buf, sizeof buf);
    if (!n) {
      // The transfer's own timer may fire a moment before the context sees
      // its deadline pass; either way it is the whole check's time that ran out.
      const auto deadline = ctx.deadline();
      const bool outOfTime =
          ctx.cancelled() ||
          (deadline && Context::Clock::now() + std::chrono::milliseconds(250) >= *deadline);
      if (n.error().kind() == ErrorKind::Timeout && outOfTime) {
        reply.cutShort = true;
        break;
      }
      // A head with a status already tells most of the story.
      if (reply.status > 0 && !(reply.status >= 200 && reply.status < 300)) break;
      return fail(n.error());
    }
    if (*n == 0) break;
    reply.body.append(buf, *n);
  }
  return reply;
}

// The whole check's time ran out while the answer was still coming.
Verdict tooSlow(const CheckRequest& r, int status, std::chrono::milliseconds whole) {
  return bad(
      fmt::format("{} 的应答太慢：{:g} 秒内没有传完（HTTP {}），测试已停止", r.name,
                  std::chrono::duration<double>(whole).count(), status),
      "服务器发送数据非常缓慢，可能是网络拥堵或服务方故障；请过几分钟再试，一直如此请联系服务商");
}

}  // namespace

Status runCheck(const CheckRequest& r, Writer& out, CheckLimits limits) {
  Verdict v;
  if (auto problem = requestProblem(r)) {
    v = *problem;
  } else {
    const Context ctx = Context::withTimeout(limits.whole);
    const platform::http::Client client(limits.answer, platform::http::TimeLimit::Silence);
    const auto start = std::chrono::steady_clock::now();
    auto reply = exchange(client, ctx, r, true, r.url);
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!reply) {
      v = judgeFailure(r, reply.error(), platform::http::proxyInUse(r.url),
                       ctx.cancelled() ? limits.whole : limits.answer);
    } else if (reply->cutShort) {
      v = tooSlow(r, reply->status, limits.whole);
    } else if (platform::http::detail::isRedirect(reply->status) && !reply->location.empty()) {
      v = judgeRedirect(r, reply->status, reply->location);
    } else {
      std::vector<std::string> models;
      if (blamesModel(reply->status, reply->body)) {
        if (auto list = exchange(client, ctx, r, false, r.modelsURL);
            list && !list->cutShort && list->status >= 200 && list->status < 300) {
          models = modelIDs(list->body);
        }
      }
      v = judgeAnswer(r, reply->status, reply->body, models, secs);
    }
  }
  (void)out.write(v.line + "\n");
  if (v.ok) return ok();
  (void)out.write(v.hint + "\n");
  return fail(errAlreadyReported());
}

// ---- the command ----

namespace {

// A dead address is reported after the first limit; a server that answers
// but sends its answer a byte at a time cannot hold the check past the second.
constexpr CheckLimits kCheckLimits{std::chrono::seconds(15), std::chrono::seconds(30)};

Result<std::optional<std::string>> readOptional(const std::string& path) {
  auto text = platform::readFile(path);
  if (text) return std::optional<std::string>(std::move(*text));
  if (text.error().kind() == ErrorKind::NotFound) return std::optional<std::string>();
  return fail(text.error());
}

Result<CheckRequest> configuredRequest(std::string_view tool) {
  if (tool == "codex") {
    auto home = agentfiles::codexHome();
    if (!home) return fail(home.error());
    auto auth = readOptional(platform::joinPath(*home, "auth.json"));
    if (!auth) return fail(auth.error());
    auto config = readOptional(platform::joinPath(*home, "config.toml"));
    if (!config) return fail(config.error());
    return codexCheckRequest(auth->value_or(""), config->value_or(""),
                             platform::http::processEnvironment());
  }
  auto path = agentfiles::claudeSettingsPath();
  if (!path) return fail(path.error());
  auto text = readOptional(*path);
  if (!text) return fail(text.error());
  json::Value settings = json::Value::object();
  if (*text) {
    auto parsed = json::parse(**text);
    // The reader's message may quote the file, and with it the token.
    if (!parsed) return fail(fmt::format("Claude Code 的配置文件 {} 不是有效的 JSON", *path));
    settings = std::move(*parsed);
  }
  return claudeCheckRequest(settings);
}

}  // namespace

Status App::Check(std::string_view tool, Writer& out) {
  const std::string key = asciiLower(trimSpace(tool));
  if (key != "claude" && key != "codex") return fail("用法：qorin check [claude|codex]");
  const std::string agentName = key == "codex" ? "Codex" : "Claude Code";
  auto req = configuredRequest(key);
  if (!req) {
    (void)out.write(fmt::format("{} 正在测试 {} 的连接……\n", m::kChecking, agentName));
    (void)out.write(fmt::format("{} {}\n", m::kFaulty, req.error().message()));
    (void)out.write(fmt::format(
        "{} 请先在主窗口点「获取 AI Token」（或运行 qorin token）配置好 Token 再测试\n", m::kHint));
    return fail(errAlreadyReported());
  }
  (void)out.write(fmt::format("{} 正在测试 {} 的连接……\n", m::kChecking, req->name));
  return runCheck(*req, out, kCheckLimits);
}

}  // namespace qorin::core
