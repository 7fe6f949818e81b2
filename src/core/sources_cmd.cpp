#include <fmt/format.h>

#include "base/strings.h"
#include "base/url.h"
#include "catalog/markers.h"
#include "core/app.h"
#include "core/mirrors.h"
#include "sources/sources.h"

namespace qorin::core {

namespace m = catalog::markers;

namespace {

constexpr auto kProbeLimit = std::chrono::seconds(8);

std::string toolLine(MirrorTool t, std::string_view text) {
  return fmt::format("{} {}：{}\n", m::kMirrors, mirrorToolName(t), text);
}

std::string& mirrorField(sources::Config& c, std::string_view kind) {
  if (kind == "npm") return c.NPMRegistry;
  if (kind == "pip") return c.PipIndexURL;
  if (kind == "go") return c.GoProxy;
  if (kind == "rust") return c.RustMirror;
  return c.FlutterMirror;
}

// Who a setting's current value belongs to, for the listing.
std::string whose(const ToolSetting& s, const std::optional<std::string>& current,
                  const std::vector<sources::Change>& record) {
  if (!current) return "使用工具默认源";
  for (const auto& c : record) {
    if (c.format == s.format && c.place == s.place && c.section == s.section && c.key == s.key &&
        c.written == *current)
      return "本工具设置";
  }
  for (const auto& d : s.defaults) {
    if (d == *current) return "工具默认源";
  }
  return "你自己的设置";
}

Status listTools(Host& host, const sources::Config& cfg, Writer& out) {
  std::string text = fmt::format("go: {}\nrust: {}\nflutter: {}\n各工具实际使用的源：\n",
                                 cfg.GoProxy, cfg.RustMirror, cfg.FlutterMirror);
  auto record = sources::LoadRecord();
  const std::vector<sources::Change> none;
  for (MirrorTool t : kMirrorTools) {
    auto settings = toolSettings(host, t, configuredMirror(cfg, t));
    if (!settings) {
      text +=
          fmt::format(" {}: 无法确定设置位置：{}\n", mirrorToolName(t), settings.error().message());
      continue;
    }
    if (settings->empty()) {
      text +=
          fmt::format(" {}: 此系统上不设置（仅 Windows 使用用户环境变量）\n", mirrorToolName(t));
    }
    for (const auto& s : *settings) {
      auto current = readSetting(host, s);
      const std::string where = placeText(s.format, s.place, s.key);
      if (!current) {
        text += fmt::format(" {} {}: 无法读取（{}）\n", s.tool, s.key, current.error().message());
        continue;
      }
      text += fmt::format(" {} {}: {}（{}，{}）\n", s.tool, s.key, current->value_or("未设置"),
                          where, whose(s, *current, record ? *record : none));
    }
  }
  return out.write(text);
}

// Prints what happened to each setting; false when one could not be written.
bool reportOutcomes(const std::vector<SettingOutcome>& outcomes, std::string& text) {
  bool allWritten = true;
  for (const auto& o : outcomes) {
    const std::string where = placeText(o.setting.format, o.setting.place, o.setting.key);
    switch (o.kind) {
      case SettingOutcome::Written:
        text += fmt::format("  已设置 {}={}（{}）\n", o.setting.key, o.setting.value, where);
        break;
      case SettingOutcome::AlreadySet:
        text += fmt::format("  {} 已是 {}（{}）\n", o.setting.key, o.setting.value, where);
        break;
      case SettingOutcome::KeptUsers:
        text += keptHint(o);
        break;
      case SettingOutcome::Skipped:
        break;
      case SettingOutcome::Failed:
        text += fmt::format("{} {} 的 {} 未能设置：{}\n", m::kHint, o.setting.tool, o.setting.key,
                            o.error);
        allWritten = false;
        break;
    }
  }
  return allWritten;
}

std::string restoredText(const RestoreOutcome& r) {
  const auto& c = r.change;
  const std::string where = placeText(c.format, c.place, c.key);
  switch (r.kind) {
    case RestoreOutcome::Restored:
      return c.previous ? fmt::format("  已恢复 {}={}（{}）\n", c.key, *c.previous, where)
                        : fmt::format("  已删除 {}，恢复为未设置（{}）\n", c.key, where);
    case RestoreOutcome::ChangedSince:
      return fmt::format("{} {} 的 {} 已被改为 {}，保持不变（{}）\n", m::kHint, c.tool, c.key,
                         r.current.value_or("未设置"), where);
    case RestoreOutcome::Failed:
      return fmt::format("{} {} 的 {} 未能恢复：{}\n", m::kHint, c.tool, c.key, r.error);
  }
  return {};
}

Status resetAll(Host& host, Writer& out) {
  auto restored = restoreSettings(host);
  if (!restored) return fail(restored.error());
  if (restored->empty()) {
    return out.write(
        fmt::format("{} 没有需要恢复的设置：本工具没有改动过各工具的源。\n", m::kMirrors));
  }
  std::string text;
  bool failed = false;
  std::string tool;
  for (const auto& r : *restored) {
    if (r.change.tool != tool) {
      tool = r.change.tool;
      text += fmt::format("{} {}：\n", m::kMirrors, tool);
    }
    text += restoredText(r);
    failed = failed || r.kind == RestoreOutcome::Failed;
  }
  if (auto s = out.write(text); !s) return s;
  if (failed) return fail("部分设置未能恢复，见上文；处理后可再次运行 qorin sources reset");
  return ok();
}

Status testAll(const sources::Config& cfg, Writer& out) {
  std::vector<Candidate> candidates;
  for (MirrorTool t : kMirrorTools) candidates.push_back({t, configuredMirror(cfg, t), false});
  std::string text;
  for (const auto& r : probeAll(candidates, kProbeLimit)) {
    text +=
        toolLine(r.candidate.tool,
                 r.ok ? fmt::format("{} 可用，用时 {} 毫秒", r.candidate.address, r.elapsed.count())
                      : fmt::format("{} 不可用（{}），用时 {} 毫秒", r.candidate.address, r.error,
                                    r.elapsed.count()));
  }
  return out.write(text);
}

}  // namespace

Status applyMirrors(Host& host, const sources::Config& cfg, const MirrorChoices& choices,
                    std::chrono::milliseconds limit, Writer& out) {
  std::vector<Candidate> candidates;
  for (MirrorTool t : kMirrorTools) {
    const size_t i = static_cast<size_t>(t);
    if (!mirrorIsDefault(cfg, t)) {
      candidates.push_back({t, configuredMirror(cfg, t), false});
      continue;
    }
    for (const auto& addr : choices.builtIn[i]) candidates.push_back({t, addr, false});
    if (!choices.publicDefault[i].empty())
      candidates.push_back({t, choices.publicDefault[i], true});
  }
  const auto results = probeAll(candidates, limit);
  bool anyAnswered = false;
  for (const auto& r : results) anyAnswered = anyAnswered || r.ok;
  if (!anyAnswered) {
    return fail(
        "无法连接网络：所有镜像和官方源都没有正确应答，未修改任何设置；请检查网络后再运行 qorin sources apply");
  }
  bool allWritten = true;
  for (MirrorTool t : kMirrorTools) {
    std::vector<const ProbeResult*> mine;
    for (const auto& r : results) {
      if (r.candidate.tool == t) mine.push_back(&r);
    }
    std::string text;
    std::string mirror;
    if (!mirrorIsDefault(cfg, t)) {
      const ProbeResult& r = *mine.front();
      mirror = r.candidate.address;
      text +=
          r.ok
              ? toolLine(t, fmt::format("使用你设置的源 {}（可用，用时 {} 毫秒）", mirror,
                                        r.elapsed.count()))
              : toolLine(
                    t,
                    fmt::format(
                        "你设置的源 {} 无法访问（{}），仍按你的设置写入；可用 qorin sources set {} URL 换一个",
                        mirror, r.error, mirrorToolName(t)));
    } else {
      const ProbeResult* best = nullptr;
      const ProbeResult* pub = nullptr;
      int working = 0;
      for (const auto* r : mine) {
        if (!r->ok) continue;
        ++working;
        if (r->candidate.isPublic) {
          pub = r;
        } else if (!best || r->elapsed < best->elapsed) {
          best = r;
        }
      }
      if (best) {
        mirror = best->candidate.address;
        text += toolLine(t, fmt::format("选用 {}（测得最快，用时 {} 毫秒；{}/{} 个源可用）", mirror,
                                        best->elapsed.count(), working, mine.size()));
      } else if (pub) {
        text += toolLine(
            t, fmt::format("国内镜像都无法访问，官方源 {} 可用，改用官方源（撤销本工具写入的设置）",
                           pub->candidate.address));
        auto restored = restoreSettings(host, mirrorToolName(t));
        if (!restored) {
          text += fmt::format("{} {} 未能恢复：{}\n", m::kHint, mirrorToolName(t),
                              restored.error().message());
          allWritten = false;
        } else {
          for (const auto& r : *restored) {
            text += restoredText(r);
            allWritten = allWritten && r.kind != RestoreOutcome::Failed;
          }
        }
        if (auto s = out.write(text); !s) return s;
        continue;
      } else {
        text += toolLine(t, "所有源都无法访问，未作修改");
        if (auto s = out.write(text); !s) return s;
        continue;
      }
    }
    auto settings = toolSettings(host, t, mirror);
    if (!settings) {
      text += fmt::format("{} {} 未能设置：{}\n", m::kHint, mirrorToolName(t),
                          settings.error().message());
      allWritten = false;
    } else if (settings->empty()) {
      text += "  此系统上不设置（仅 Windows 使用用户环境变量）\n";
    } else {
      allWritten = reportOutcomes(applySettings(host, *settings), text) && allWritten;
    }
    if (auto s = out.write(text); !s) return s;
  }
  if (!allWritten) return fail("部分设置未能写入，见上文；处理后可再次运行 qorin sources apply");
  return ok();
}

Status App::Sources(const std::vector<std::string>& args, Writer& out) {
  auto loaded = sources::Load();
  if (!loaded.status) return loaded.status;
  sources::Config cfg = std::move(loaded.config);
  if (args.empty()) {
    if (auto s = out.write("npm: " + cfg.NPMRegistry + "\npip: " + cfg.PipIndexURL + "\n"); !s)
      return s;
    return listTools(host(), cfg, out);
  }
  if (args.size() == 1 && args[0] == "apply") {
    return applyMirrors(host(), cfg, builtInChoices(), kProbeLimit, out);
  }
  if (args.size() == 1 && args[0] == "reset") return resetAll(host(), out);
  if (args.size() == 1 && args[0] == "test") return testAll(cfg, out);
  if (args.size() != 3 || args[0] != "set") return fail("用法：qorin sources set npm|pip URL");
  const std::string& kind = args[1];
  std::string value = args[2];
  if (!url::isHTTPURL(value)) return fail("请提供有效 HTTP(S) URL");
  if (kind != "npm" && kind != "pip" && kind != "go" && kind != "rust" && kind != "flutter")
    return fail("未知源类型 " + quote(kind));
  while (!value.empty() && value.back() == '/') value.pop_back();
  mirrorField(cfg, kind) = value;
  if (auto s = sources::Save(cfg); !s) return s;
  return out.write("源配置已保存；使用前仍需验证实际网络可用性。\n");
}

}  // namespace qorin::core
