#include "core/check.h"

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
#include "core/app.h"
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
  if (key == "other") return fmt::format("第三方中转站（{}）", hostOf(base));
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
// the members read here; other syntax is skipped.
struct TomlText {
  std::string section, key, value;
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
    if (v.size() < 2 || (v.front() != '"' && v.front() != '\'')) continue;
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

Result<CheckRequest> codexCheckRequest(std::string_view authText, std::string_view configText) {
  CheckRequest r;
  r.tool = "codex";
  const catalog::AgentRequest& agent = *catalog::agentRequestFor("codex");
  auto auth = json::parse(authText);
  if (auth && auth->is_object()) r.token = textMember(*auth, "OPENAI_API_KEY");
  if (r.token.empty()) return fail("还没有为 Codex 配置 Token");
  r.tokenHeader = "Authorization";
  r.headers.emplace_back("Authorization", "Bearer " + r.token);

  std::string provider, base, openaiBase;
  const auto entries = tomlStrings(configText);
  for (const auto& e : entries) {
    if (!e.section.empty()) continue;
    if (e.key == "model") r.model = e.value;
    if (e.key == "model_provider") provider = e.value;
    if (e.key == "openai_base_url") openaiBase = e.value;
  }
  if (!provider.empty() && provider != "openai") {
    for (const auto& e : entries) {
      if (e.section == "model_providers." + provider && e.key == "base_url") base = e.value;
    }
  } else {
    base = openaiBase;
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

std::string scrubbed(std::string_view text, std::string_view token) {
  std::string s(text);
  if (!token.empty()) {
    for (size_t p; (p = s.find(token)) != std::string::npos;) s.replace(p, token.size(), "***");
  }
  // Anything shaped like a key: a long run of key characters with both
  // letters and digits (a server may echo a cut or changed copy).
  std::string out;
  size_t i = 0;
  auto keyChar = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
  };
  while (i < s.size()) {
    if (!keyChar(s[i])) {
      out += (s[i] == '\r' || s[i] == '\n' || s[i] == '\t') ? ' ' : s[i];
      ++i;
      continue;
    }
    size_t j = i;
    bool letter = false, digit = false;
    while (j < s.size() && keyChar(s[j])) {
      letter |= (s[j] >= 'a' && s[j] <= 'z') || (s[j] >= 'A' && s[j] <= 'Z');
      digit |= s[j] >= '0' && s[j] <= '9';
      ++j;
    }
    out += (j - i >= 20 && letter && digit) ? std::string("***") : s.substr(i, j - i);
    i = j;
  }
  // Cut at a character boundary.
  std::string cut;
  size_t chars = 0;
  for (size_t k = 0; k < out.size() && chars < kQuoteChars; ++chars) {
    size_t start = k;
    decodeRune(out, k);
    cut.append(out, start, k - start);
  }
  return std::string(trimSpace(cut));
}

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

Verdict judgeAnswer(const CheckRequest& r, int status, std::string_view body,
                    const std::vector<std::string>& models, double secs) {
  const Answer a = readAnswer(body);
  auto bad = [](std::string line, std::string hint) {
    return Verdict{false, std::string(m::kFaulty) + " " + line, std::string(m::kHint) + " " + hint};
  };
  // Relays that always stream answer with events rather than one document;
  // only a web page or an error member makes a 2xx answer a failure.
  if (status >= 200 && status < 300 && !a.html && !a.error) {
    return {true,
            fmt::format("{} 连接成功：{} 的模型 {} 已回复（耗时 {} 秒）", m::kHealthy, r.name,
                        r.model, seconds(secs)),
            ""};
  }
  const std::string addressProblem = fmt::format(
      "接口地址 {} 不是 API 地址：服务器回的是网页或找不到接口（HTTP {}）", r.base, status);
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
    for (size_t i = 0; i < models.size() && i < kListedModels; ++i)
      list += (i ? "、" : "") + models[i];
    if (models.size() > kListedModels) list += " 等";
    return bad(
        fmt::format("{} 不提供模型 {}（HTTP {}）", r.name, r.model, status),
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
  const std::string quoted = scrubbed(body, r.token);
  return bad(fmt::format("{} 返回了错误（HTTP {}）{}{}", r.name, status, quoted.empty() ? "" : "：",
                         quoted),
             "请对照上面的信息检查 Token、接口地址和模型设置；仍看不懂可把这一行发给服务商的客服");
}

Verdict judgeFailure(const CheckRequest& r, const Error& err, std::string_view proxy,
                     std::chrono::milliseconds limit) {
  const std::string host = hostOf(r.url);
  const std::string via = proxy.empty() ? "，未使用代理" : fmt::format("，经过代理 {}", proxy);
  auto bad = [](std::string line, std::string hint) {
    return Verdict{false, std::string(m::kFaulty) + " " + line, std::string(m::kHint) + " " + hint};
  };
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
};

Result<Reply> exchange(const platform::http::Client& client, const CheckRequest& r, bool post,
                       const std::string& address) {
  Context ctx;
  auto resp = post ? client.post(ctx, address, "application/json", r.body, r.headers)
                   : client.get(ctx, address, r.headers);
  if (!resp) return fail(resp.error());
  Reply reply;
  reply.status = (*resp)->status;
  char buf[8192];
  while (reply.body.size() < kMaxAnswer) {
    auto n = (*resp)->read(buf, sizeof buf);
    if (!n) {
      // A head with a status already tells most of the story.
      if (reply.status > 0 && !(reply.status >= 200 && reply.status < 300)) break;
      return fail(n.error());
    }
    if (*n == 0) break;
    reply.body.append(buf, *n);
  }
  return reply;
}

}  // namespace

Status runCheck(const CheckRequest& r, Writer& out, std::chrono::milliseconds limit) {
  const platform::http::Client client(limit, platform::http::TimeLimit::Silence);
  const auto start = std::chrono::steady_clock::now();
  auto reply = exchange(client, r, true, r.url);
  const double secs =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  Verdict v;
  if (!reply) {
    v = judgeFailure(r, reply.error(), platform::http::proxyInUse(r.url), limit);
  } else {
    std::vector<std::string> models;
    if (blamesModel(reply->status, reply->body)) {
      if (auto list = exchange(client, r, false, r.modelsURL);
          list && list->status >= 200 && list->status < 300) {
        models = modelIDs(list->body);
      }
    }
    v = judgeAnswer(r, reply->status, reply->body, models, secs);
  }
  (void)out.write(v.line + "\n");
  if (v.ok) return ok();
  (void)out.write(v.hint + "\n");
  return fail(errAlreadyReported());
}

// ---- the command ----

namespace {

constexpr std::chrono::seconds kCheckLimit{15};

Result<std::optional<std::string>> readOptional(const std::string& path) {
  auto text = platform::readFile(path);
  if (text) return std::optional<std::string>(std::move(*text));
  if (text.error().kind() == ErrorKind::NotFound) return std::optional<std::string>();
  return fail(text.error());
}

Result<CheckRequest> configuredRequest(std::string_view tool) {
  if (tool == "codex") {
    auto home = platform::homeDir();
    if (!home) return fail(home.error());
    auto auth = readOptional(platform::joinPath({*home, ".codex", "auth.json"}));
    if (!auth) return fail(auth.error());
    auto config = readOptional(platform::joinPath({*home, ".codex", "config.toml"}));
    if (!config) return fail(config.error());
    return codexCheckRequest(auth->value_or(""), config->value_or(""));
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
  return runCheck(*req, out, kCheckLimit);
}

}  // namespace qorin::core
