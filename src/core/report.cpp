#include <fmt/format.h>

#include <algorithm>
#include <span>

#include "base/json.h"
#include "base/strings.h"
#include "base/url.h"
#include "agentfiles/claude_settings.h"
#include "agentfiles/codex_auth.h"
#include "core/probe.h"
#include "core/app.h"
#include "core/conflicts.h"
#include "core/redact.h"
#include "logging/logging.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/http.h"
#include "platform/osversion.h"
#include "platform/path.h"
#include "qorin_settings.h"
#include "sources/sources.h"

namespace qorin::core {

namespace {

constexpr size_t kLogLines = 200;

constexpr const char* kProxyVariables[] = {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy",
                                           "ALL_PROXY",   "all_proxy",   "NO_PROXY",   "no_proxy"};

// Variables of the two agents that the report names, with where they apply.
constexpr const char* kClaudeTokenNames[] = {"ANTHROPIC_AUTH_TOKEN", "ANTHROPIC_API_KEY"};
constexpr const char* kClaudeModelNames[] = {
    "ANTHROPIC_MODEL", "ANTHROPIC_SMALL_FAST_MODEL", "ANTHROPIC_DEFAULT_OPUS_MODEL",
    "ANTHROPIC_DEFAULT_SONNET_MODEL", "ANTHROPIC_DEFAULT_HAIKU_MODEL"};
constexpr const char* kCodexTokenNames[] = {"OPENAI_API_KEY", "CODEX_API_KEY"};

// A name that says its value is secret.
bool secretName(std::string_view name) {
  const std::string n = asciiLower(std::string(name));
  for (const char* word : {"key", "token", "secret", "passw", "pwd", "auth", "credential"}) {
    if (n.find(word) != std::string::npos) return true;
  }
  return false;
}

// Every string inside a JSON value: all of a credentials file is secret.
void collectStrings(const json::Value& v, std::vector<std::string>& out) {
  if (v.is_string()) {
    out.push_back(v.get<std::string>());
  } else if (v.is_structured()) {
    for (const auto& child : v) collectStrings(child, out);
  }
}

std::optional<json::Value> readJSON(const std::string& path) {
  auto text = platform::readFile(path);
  if (!text) return std::nullopt;
  auto doc = json::parse(*text);
  // The walk that collects a file's strings recurses once per level.
  if (!doc || !doc->is_object() || !json::withinDepth(*doc)) return std::nullopt;
  return std::move(*doc);
}

std::string stringMember(const json::Value& obj, std::string_view name) {
  auto it = obj.find(std::string(name));
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

class ReportText {
 public:
  explicit ReportText(Host& host) : host_(host) {
    for (const auto& e : platform::environment()) {
      const size_t eq = e.find('=');
      if (eq != std::string::npos && secretName(e.substr(0, eq)))
        secrets_.push_back(e.substr(eq + 1));
    }
  }

  void section(std::string_view title) { text_ += fmt::format("\n== {} ==\n", title); }
  void line(std::string_view l) {
    text_ += l;
    text_ += '\n';
  }
  void secret(std::string s) { secrets_.push_back(std::move(s)); }
  Host& host() { return host_; }

  std::string finish() const { return redactSecrets(text_, secrets_); }

 private:
  Host& host_;
  std::string text_;
  std::vector<std::string> secrets_;
};

void programPart(ReportText& r) {
  r.line(fmt::format("Quillmoor 诊断信息（Token、密码等已替换为 {}，可以放心发给帮你的人）",
                     kRedacted));
  r.section("程序");
  r.line(fmt::format("版本：{}（版本号 {}）", settings::kVersion, settings::kVersionCode));
  const std::string os = platform::osVersion();
  r.line("系统版本：" + (os.empty() ? std::string("未知") : os));
}

void doctorPart(ReportText& r, App& app) {
  r.section("环境诊断");
  StringWriter doctor;
  auto s = app.Doctor(doctor);
  for (const auto& l : split(doctor.str(), "\n")) {
    // The percentages are for the pane's progress bar, not for a reader.
    if (l.empty() || l.starts_with("[进度]")) continue;
    r.line(l);
  }
  if (!s) r.line("诊断未完成：" + s.error().message());
}

void mirrorsPart(ReportText& r) {
  r.section("镜像源");
  auto loaded = sources::Load();
  if (!loaded.status) r.line("配置文件读取失败：" + loaded.status.error().message());
  r.line("npm: " + loaded.config.NPMRegistry);
  r.line("pip: " + loaded.config.PipIndexURL);
}

void proxyPart(ReportText& r) {
  r.section("代理");
  bool any = false;
  std::vector<std::string> seen;
  for (const char* name : kProxyVariables) {
    const std::string v = platform::getEnvOr(name);
    // Windows reads the names without regard to case: one line each.
    const std::string folded = asciiLower(std::string(name)) + "=" + v;
    if (v.empty() || std::find(seen.begin(), seen.end(), folded) != seen.end()) continue;
    seen.push_back(folded);
    any = true;
    r.line(fmt::format("环境变量 {}：{}", name, url::withoutCredentials(v)));
  }
  if (!any) r.line("环境变量：未设置");
  const std::string system = platform::http::systemProxySettings();
  r.line("系统代理：" + (system.empty() ? std::string("未设置") : system));
}

// "NAME（来源，长度 N）" for every token variable set in either place.
void tokenLines(ReportText& r, const json::Value& env, std::span<const char* const> names,
                std::string_view fileName) {
  bool any = false;
  for (const char* name : names) {
    const std::string inFile = stringMember(env, name);
    if (!inFile.empty()) {
      any = true;
      r.secret(inFile);
      r.line(fmt::format("Token 变量：{}（{}，长度 {}）", name, fileName, inFile.size()));
    }
    const std::string inEnv = platform::getEnvOr(name);
    if (!inEnv.empty()) {
      any = true;
      r.line(fmt::format("Token 变量：{}（环境变量，长度 {}）", name, inEnv.size()));
    }
  }
  if (!any) r.line("Token 变量：未设置");
}

void conflictLines(ReportText& r, std::string_view tool) {
  auto hints = conflictHints(tool);
  if (hints.empty()) r.line("设置冲突：无");
  for (const auto& h : hints) r.line(h);
}

void installedLine(ReportText& r, std::string_view command) {
  auto path = r.host().lookPath(command);
  if (!path) {
    r.line("安装：未安装（PATH 中没有 " + std::string(command) + "）");
    return;
  }
  auto version = commandVersion(r.host(), command);
  r.line(fmt::format("安装：已安装，版本 {}（{}）", version ? *version : "无法读取", *path));
}

void claudePart(ReportText& r) {
  r.section("Claude Code");
  installedLine(r, "claude");
  auto path = agentfiles::claudeSettingsPath();
  json::Value settings = json::Value::object();
  if (path) {
    auto doc = readJSON(*path);
    r.line("配置文件：" + *path + (doc ? "" : "（不存在或无法读取）"));
    if (doc) settings = std::move(*doc);
  }
  json::Value env = json::Value::object();
  if (auto it = settings.find("env"); it != settings.end() && it->is_object()) env = *it;
  for (const auto& [name, value] : env.items()) {
    if (value.is_string() && secretName(name)) r.secret(value.get<std::string>());
  }
  const std::string base = stringMember(env, "ANTHROPIC_BASE_URL");
  const std::string baseEnv = platform::getEnvOr("ANTHROPIC_BASE_URL");
  r.line("接口地址：" +
         (base.empty() ? std::string("未设置（官方服务）") : url::withoutCredentials(base)));
  if (!baseEnv.empty()) r.line("环境变量 ANTHROPIC_BASE_URL：" + url::withoutCredentials(baseEnv));
  tokenLines(r, env, kClaudeTokenNames, "settings.json");
  std::vector<std::string> models;
  if (auto m = stringMember(settings, "model"); !m.empty()) models.push_back("model=" + m);
  for (const char* name : kClaudeModelNames) {
    if (auto m = stringMember(env, name); !m.empty()) models.push_back(std::string(name) + "=" + m);
  }
  r.line("模型设置：" +
         (models.empty() ? std::string("未设置（使用默认模型）") : join(models, "，")));
  if (!stringMember(settings, "apiKeyHelper").empty()) r.line("apiKeyHelper：已设置");
  conflictLines(r, "claude");
}

void codexPart(ReportText& r) {
  r.section("Codex");
  installedLine(r, "codex");
  auto home = agentfiles::codexHome();
  if (!home) return;
  const std::string& dir = *home;
  const std::string authPath = platform::joinPath(dir, "auth.json");
  auto auth = readJSON(authPath);
  r.line("凭据文件：" + authPath + (auth ? "" : "（不存在或无法读取）"));
  json::Value none = json::Value::object();
  const json::Value& a = auth ? *auth : none;
  if (auth) {
    std::vector<std::string> all;
    collectStrings(*auth, all);
    for (auto& s : all) r.secret(std::move(s));
    if (auto it = auth->find("tokens"); it != auth->end() && it->is_object())
      r.line("登录状态：已用账号登录");
  }
  tokenLines(r, a, kCodexTokenNames, "auth.json");
  if (auto toml = platform::readFile(platform::joinPath(dir, "config.toml"))) {
    for (const auto& l : split(*toml, "\n")) {
      const std::string_view t = trimSpace(l);
      for (const char* key : {"model", "model_provider", "base_url"}) {
        if (t.starts_with(key) &&
            trimSpace(t.substr(std::string_view(key).size())).starts_with("="))
          r.line("config.toml：" + std::string(t));
      }
    }
  }
  if (auto base = platform::getEnvOr("OPENAI_BASE_URL"); !base.empty())
    r.line("环境变量 OPENAI_BASE_URL：" + url::withoutCredentials(base));
  conflictLines(r, "codex");
}

void updatePart(ReportText& r) {
  r.section("最近一次自动更新");
  auto dir = platform::dataDir();
  auto text = dir ? platform::readFile(platform::joinPath(*dir, "update-attempt.json"))
                  : Result<std::string>(fail(dir.error()));
  r.line(text ? std::string(trimSpace(*text)) : "无记录");
}

void logPart(ReportText& r) {
  r.section(fmt::format("今天的日志（最后 {} 行）", kLogLines));
  auto path = logging::todayPath();
  auto text = path ? platform::readFile(*path) : Result<std::string>(fail(path.error()));
  if (!text) {
    r.line("今天没有日志");
    return;
  }
  std::vector<std::string> lines;
  for (auto& l : split(*text, "\n")) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (!l.empty()) lines.push_back(std::move(l));
  }
  const size_t from = lines.size() > kLogLines ? lines.size() - kLogLines : 0;
  // A log line may quote what a server sent: it stays one line without
  // control characters, whole otherwise.
  for (size_t i = from; i < lines.size(); ++i) r.line(oneLine(lines[i], lines[i].size()));
}

}  // namespace

Status App::Report(Writer& out) {
  ReportText r(host());
  host().refreshPath();
  programPart(r);
  doctorPart(r, *this);
  mirrorsPart(r);
  proxyPart(r);
  claudePart(r);
  codexPart(r);
  updatePart(r);
  logPart(r);
  return out.write(r.finish());
}

}  // namespace qorin::core
