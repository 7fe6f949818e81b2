#include "agentfiles/claude_state.h"

#include <functional>
#include <vector>

#include "agentfiles/private_file.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/path.h"

namespace qorin::agentfiles {

namespace {

Result<bool> setOnboarded(json::Ordered& state) {
  auto it = state.find("hasCompletedOnboarding");
  if (it != state.end() && it->is_boolean() && it->get<bool>()) return false;
  state["hasCompletedOnboarding"] = true;
  return true;
}

Result<bool> setTrusted(json::Ordered& state, const std::string& key) {
  auto projects = state.find("projects");
  if (projects == state.end()) {
    state["projects"] = json::Ordered::object();
    projects = state.find("projects");
  } else if (!projects->is_object()) {
    return fail("其中的 projects 不是 JSON 对象");
  }
  auto entry = projects->find(key);
  if (entry == projects->end()) {
    (*projects)[key] = json::Ordered::object();
    entry = projects->find(key);
  } else if (!entry->is_object()) {
    return fail("其中该项目的记录不是 JSON 对象");
  }
  auto flag = entry->find("hasTrustDialogAccepted");
  if (flag != entry->end() && flag->is_boolean() && flag->get<bool>()) return false;
  (*entry)["hasTrustDialogAccepted"] = true;
  return true;
}

// Reads, edits and writes the state file. The file is the agent's: anything
// we do not understand stays exactly as it is, and we write nothing when the
// edit changes nothing.
Status editClaudeState(const std::function<Result<bool>(json::Ordered&)>& edit) {
  auto path = claudeStatePath();
  if (!path) return fail(path.error());
  auto text = platform::readFile(*path);
  if (!text && text.error().kind() != ErrorKind::NotFound) return fail(text.error());
  auto updated =
      updateClaudeState(text ? std::optional<std::string_view>(*text) : std::nullopt, edit);
  if (!updated) return fail(updated.error());
  if (!*updated) return ok();
  if (text) {
    auto st = platform::stat(*path);
    if (!st) return fail(st.error());
    // A rename would replace a read-only file all the same; its owner made
    // it so on purpose.
    if (st->readOnly) return fail("文件是只读的");
  }
  return writePrivateFile(*path, **updated);
}

}  // namespace

Result<std::string> claudeStatePath() {
  // A moved settings folder holds the agent's state file too.
  if (auto dir = platform::getEnvOr("CLAUDE_CONFIG_DIR"); !dir.empty())
    return platform::joinPath(dir, ".claude.json");
  auto home = platform::homeDir();
  if (!home) return fail(home.error());
  return platform::joinPath(*home, ".claude.json");
}

// The agent keys its projects by the folder with forward slashes on Windows;
// a backslash key is never looked up.
std::string claudeProjectKey(std::string_view absFolder) { return platform::toSlash(absFolder); }

Result<std::optional<std::string>> updateClaudeState(
    std::optional<std::string_view> existing,
    const std::function<Result<bool>(json::Ordered&)>& edit) {
  json::Ordered doc = json::Ordered::object();
  if (existing) {
    // The agent's own history may hold a cut emoji or a stray byte; a
    // rewrite would turn them into U+FFFD.
    if (json::needsRepair(*existing)) return fail("其中有无法原样写回的文字");
    auto parsed = json::parseOrdered(*existing);
    // The parser's message quotes the file, which may hold the agent's
    // account data; say only what is wrong.
    if (!parsed || !parsed->is_object()) return fail("内容不是 JSON 对象");
    if (!json::withinDepth(*parsed)) return fail("嵌套层数过多");
    doc = std::move(*parsed);
  }
  auto changed = edit(doc);
  if (!changed) return fail(changed.error());
  if (!*changed && existing) return std::optional<std::string>();
  return std::optional<std::string>(json::encode(doc, 2) + "\n");
}

Status markClaudeOnboarded() { return editClaudeState(setOnboarded); }

Status markClaudeTrusted(std::string_view absFolder) {
  const std::string key = claudeProjectKey(absFolder);
  return editClaudeState([&](json::Ordered& state) { return setTrusted(state, key); });
}

void markClaudeOnboardedOrHint(Writer& out) {
  if (markClaudeOnboarded()) return;
  (void)out.write(
      "[提示] 未能更新 Claude Code 的状态文件 .claude.json，首次启动时它可能会先显示几个英文设置页面，按回车选默认项即可。\n");
}

void markClaudeTrustedOrHint(std::string_view absFolder, Writer& out) {
  if (markClaudeTrusted(absFolder)) return;
  (void)out.write(
      "[提示] 未能在 Claude Code 的状态文件 .claude.json 中记录信任该项目，它可能会先用英文询问是否信任此文件夹：请选择 Yes。\n");
}

}  // namespace qorin::agentfiles
