// The controls of each desktop window, one row each: id, kind, label, place
// at 96 DPI and what pressing it does. The window code creates the rows in
// this order (which is also the Tab order) and the GUI tests check the real
// windows against the same rows, so a button is added by adding its row.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace qorin::desktop {

// What a row is on screen; the window code turns it into a class and styles.
enum class ControlKind {
  Banner,         // the painted advertising strip
  Button,         // a push button, a Tab stop
  DefaultButton,  // the push button Enter presses
  HiddenButton,   // a push button shown only while it applies
  GroupBox,
  Label,
  GroupEndLabel,  // a label that ends the radio group before it
  StepsLabel,     // a label of several lines, broken as an edit box breaks them
  FirstRadio,     // the first radio button of a group, its Tab stop
  Radio,
  Edit,
  PasswordEdit,
  OutputPane,  // the main window's read-only task output
  ReportBox,   // the report window's read-only text
  ProgressBar,
  ProjectList,  // the owner-drawn list of recent projects
};

// Where a row opens a catalogue entry, its text is the entry's name.
enum class ActionKind {
  None,          // nothing to press
  Own,           // the window's code handles the id
  Task,          // runs the console program with `args`
  TaskInFolder,  // the same, with a folder the user picks appended
  LaunchRecent,  // opens the newest project of the tool `args[1]` names
  Provider,      // a radio button standing for the provider `key`
};

struct Action {
  ActionKind kind = ActionKind::None;
  bool clearsPane = false;
  std::vector<std::string> args;
  std::string presetKey;    // a preset's row: the label is its catalogue name
  std::string providerKey;  // a provider's row: the label is its catalogue name
};

struct Rect {
  int x, y, width, height;
};

struct Control {
  int id;  // 0: a control nothing addresses
  ControlKind kind;
  const char* label;  // nullptr: the catalogue's name of the row's preset or provider
  Rect rect;
  Action action;
};

// A window's own place at 96 DPI and its controls in creation order.
struct WindowLayout {
  const char* className;
  const char* title;
  Rect rect;
  std::span<const Control> controls;
};

// The text a row shows.
std::string labelOf(const Control& control);
// The row of `id` in `layout`, or nullptr.
const Control* findControl(const WindowLayout& layout, int id);

// Each window's rows: X(name, id, kind, label, x, y, width, height, action).
// The name is the id's name for code and tests; rows without an id share 0.
// The dialog manager sends 2 (IDCANCEL) for Esc: the main window's 取消 is
// that key.
// clang-format off
#define QORIN_MAIN_CONTROLS(X) \
  X(kMainBanner,      0,    Banner,       "",                      16,  16, 710,  72, own()) \
  X(kMainSetup,       1101, Button,       "1. 一键安装AI环境",     16, 100, 220,  32, preset("base")) \
  X(kMainToken,       1102, Button,       "2. 获取AI Token",      244, 100, 220,  32, own()) \
  X(kMainOpenProject, 1103, Button,       "3. 打开项目（Claude）", 468, 100, 220,  32, own()) \
  X(kMainAdvanced,    1104, Button,       "4. 高级模式",           16, 140, 220,  32, own()) \
  X(kMainAbout,       1105, Button,       "5. 关于",              244, 140, 220,  32, own()) \
  X(kMainProgress,    0,    ProgressBar,  "",                      16, 184, 412,  18, none()) \
  X(kMainCancelTask,  2,    HiddenButton, "取消",                 436, 180,  80,  26, own()) \
  X(kMainPane,        0,    OutputPane,   "",                      16, 212, 500, 378, none()) \
  X(kMainListLabel,   0,    Label,        "最近项目（双击启动）",  526, 186, 200,  18, none()) \
  X(kMainProjectList, 1200, ProjectList,  "",                     526, 212, 200, 378, own())

#define QORIN_ADVANCED_CONTROLS(X) \
  X(kAdvancedPresetGroup,      0,    GroupBox, "一键安装（按开发方向）",  12,  10, 706,  76, none()) \
  X(kAdvancedPresetBase,       4101, Button,   "基础AI编程环境",          20,  36, 136,  32, preset("base")) \
  X(kAdvancedPresetWeb,        4102, Button,   nullptr,                  164,  36, 128,  32, preset("web")) \
  X(kAdvancedPresetApp,        4103, Button,   nullptr,                  300,  36, 128,  32, preset("app")) \
  X(kAdvancedPresetPC,         4104, Button,   nullptr,                  436,  36, 140,  32, preset("pc")) \
  X(kAdvancedPresetWeapp,      4105, Button,   nullptr,                  584,  36, 128,  32, preset("weapp")) \
  X(kAdvancedSingleGroup,      0,    GroupBox, "单项安装 / 诊断 / 文档 / 注册 / 启动", 12, 94, 706, 174, none()) \
  X(kAdvancedDoctor,           2101, Button,   "环境诊断",                 20, 120, 128,  32, task(true, {"doctor"})) \
  X(kAdvancedInstallNode,      2102, Button,   "安装 Node.js",            156, 120, 128,  32, install("node")) \
  X(kAdvancedInstallPython,    2103, Button,   "安装 Python",             292, 120, 128,  32, install("python")) \
  X(kAdvancedInstallCodex,     2104, Button,   "安装 Codex",              428, 120, 128,  32, install("codex")) \
  X(kAdvancedInstallClaude,    2110, Button,   "安装 Claude",             564, 120, 140,  32, install("claude")) \
  X(kAdvancedRegisterKimi,     2105, Button,   "注册 Kimi",                20, 160, 128,  32, signUp("kimi")) \
  X(kAdvancedLaunchCodex,      2106, Button,   "启动 Codex",              156, 160, 128,  32, launchRecent("codex")) \
  X(kAdvancedRegisterDeepSeek, 2107, Button,   "注册 DeepSeek",           292, 160, 132,  32, signUp("deepseek")) \
  X(kAdvancedRegisterClaude,   2108, Button,   "注册 Claude 官方",        432, 160, 148,  32, signUp("anthropic")) \
  X(kAdvancedRegisterCodex,    2109, Button,   "注册 Codex 官方",         584, 160, 132,  32, signUp("openai")) \
  X(kAdvancedDocs,             2111, Button,   "打开需求文档（md）",       20, 200, 160,  32, taskInFolder({"docs"})) \
  X(kAdvancedCheckClaude,      2112, Button,   "测试连接 Claude",         188, 200, 124,  32, task(false, {"check", "claude"})) \
  X(kAdvancedCheckCodex,       2113, Button,   "测试连接 Codex",          320, 200, 120,  32, task(false, {"check", "codex"})) \
  X(kAdvancedReport,           2120, Button,   "复制诊断信息",            448, 200, 120,  32, own()) \
  X(kAdvancedSourcesApply,     2114, Button,   "国内源测速并设置",        576, 200, 136,  32, task(true, {"sources", "apply"})) \
  X(kAdvancedNote,             0,    Label,    "任务输出显示在主窗口日志中；已装的组件会自动跳过。", 16, 276, 640, 20, none())

#define QORIN_TOKEN_CONTROLS(X) \
  X(kTokenProviderLabel, 0,    Label,         "服务提供商：",  16,  16,  92,  20, none()) \
  X(kRadioGLM,           3010, FirstRadio,    nullptr,        112,  14, 120,  24, provider("glm")) \
  X(kRadioKimi,          3011, Radio,         nullptr,        238,  14, 152,  24, provider("kimi")) \
  X(kRadioDeepSeek,      3012, Radio,         nullptr,        396,  14, 184,  24, provider("deepseek")) \
  X(kRadioAnthropic,     3014, Radio,         "Claude 官方",   112,  46, 120,  24, provider("anthropic")) \
  X(kRadioOpenAI,        3015, Radio,         "Codex 官方",    238,  46, 120,  24, provider("openai")) \
  X(kRadioOther,         3013, Radio,         "其他（中转站）", 364,  46, 150,  24, provider("other")) \
  X(kTokenAddressLabel,  0,    GroupEndLabel, "接口地址：",     16,  84,  92,  20, none()) \
  X(kTokenAddress,       0,    Edit,          "",             112,  80, 534,  26, none()) \
  X(kTokenTokenLabel,    0,    Label,         "API Token：",   16, 118,  92,  20, none()) \
  X(kTokenToken,         0,    PasswordEdit,  "",             112, 114, 534,  26, none()) \
  X(kTokenSteps,         0,    StepsLabel,    "",              16, 150, 630,  96, none()) \
  X(kTokenNote,          0,    Label,         "Token 只写入本机配置文件，不会在日志中回显。", 16, 254, 560, 20, none()) \
  X(kTokenSignupPage,    3021, Button,        "打开注册页面",   16, 284, 150,  30, own()) \
  X(kTokenTokenPage,     3020, Button,        "打开 Token 获取页面", 174, 284, 160, 30, own()) \
  X(kTokenOK,            3001, DefaultButton, "确定",          456, 284,  88,  30, own()) \
  X(kTokenCancel,        3002, Button,        "取消",          552, 284,  88,  30, own())

#define QORIN_REPORT_CONTROLS(X) \
  X(kReportNote, 0,    Label,         "以下内容已去掉 Token 和密码，可以放心复制给帮你解决问题的人。", 12, 12, 680, 20, none()) \
  X(kReportText, 5001, ReportBox,     "",           12,  38, 680, 390, none()) \
  X(kReportCopy, 5002, DefaultButton, "复制",       12, 438, 100,  30, own()) \
  X(kReportSave, 5003, Button,        "保存到文件", 120, 438, 120,  30, own())
// clang-format on

#define QORIN_CONTROL_ID(name, id, ...) name = id,
enum MainControl : int { QORIN_MAIN_CONTROLS(QORIN_CONTROL_ID) };
enum AdvancedControl : int { QORIN_ADVANCED_CONTROLS(QORIN_CONTROL_ID) };
enum TokenControl : int { QORIN_TOKEN_CONTROLS(QORIN_CONTROL_ID) };
enum ReportControl : int { QORIN_REPORT_CONTROLS(QORIN_CONTROL_ID) };
#undef QORIN_CONTROL_ID

const WindowLayout& mainLayout();
const WindowLayout& advancedLayout();
const WindowLayout& tokenLayout();
const WindowLayout& reportLayout();

}  // namespace qorin::desktop
