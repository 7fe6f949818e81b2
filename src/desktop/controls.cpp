#include "desktop/controls.h"

#include "catalog/components.h"
#include "catalog/providers.h"

namespace qorin::desktop {

namespace {

Action none() { return {}; }
Action own() { return {ActionKind::Own, false, {}, {}, {}}; }
Action task(bool clearsPane, std::vector<std::string> args) {
  return {ActionKind::Task, clearsPane, std::move(args), {}, {}};
}
Action taskInFolder(std::vector<std::string> args) {
  return {ActionKind::TaskInFolder, false, std::move(args), {}, {}};
}
Action preset(const std::string& key) {
  return {ActionKind::Task, true, {"preset", key, "--yes"}, key, {}};
}
Action install(const std::string& key) { return task(false, {"install", key, "--yes"}); }
Action signUp(const std::string& key) { return task(false, {"register", key}); }
// The program's own folder is no project: the newest project of the tool,
// or one the user picks, never ".".
Action launchRecent(const std::string& tool) {
  return {ActionKind::LaunchRecent, false, {"launch", tool, "--project", "."}, {}, {}};
}
Action provider(const std::string& key) { return {ActionKind::Provider, false, {}, {}, key}; }

#define QORIN_CONTROL_ROW(name, id, kind, label, x, y, width, height, action) \
  {id, ControlKind::kind, label, {x, y, width, height}, action},

}  // namespace

std::string labelOf(const Control& control) {
  if (control.label) return control.label;
  if (!control.action.presetKey.empty()) return catalog::presetByKey(control.action.presetKey).Name;
  return catalog::ProviderInfo(control.action.providerKey).provider.Name;
}

const Control* findControl(const WindowLayout& layout, int id) {
  for (const Control& c : layout.controls) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

const WindowLayout& mainLayout() {
  static const std::vector<Control> rows = {QORIN_MAIN_CONTROLS(QORIN_CONTROL_ROW)};
  static const WindowLayout layout{
      "VelkNativeWindow", "Lumaren - Quillmoor", {100, 100, 760, 645}, rows};
  return layout;
}

const WindowLayout& advancedLayout() {
  static const std::vector<Control> rows = {QORIN_ADVANCED_CONTROLS(QORIN_CONTROL_ROW)};
  static const WindowLayout layout{
      "VelkAdvancedWindow", "高级模式 - Quillmoor", {120, 120, 730, 332}, rows};
  return layout;
}

const WindowLayout& tokenLayout() {
  static const std::vector<Control> rows = {QORIN_TOKEN_CONTROLS(QORIN_CONTROL_ROW)};
  static const WindowLayout layout{"VelkTokenDialog", "获取 AI Token", {160, 160, 680, 385}, rows};
  return layout;
}

const WindowLayout& reportLayout() {
  static const std::vector<Control> rows = {QORIN_REPORT_CONTROLS(QORIN_CONTROL_ROW)};
  static const WindowLayout layout{
      "VelkReportWindow", "诊断信息 - Quillmoor", {140, 140, 720, 520}, rows};
  return layout;
}

#undef QORIN_CONTROL_ROW

}  // namespace qorin::desktop
