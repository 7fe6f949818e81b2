// Drives qorin-winui.exe under Wine: attaches to it on the test desktop,
// clicks its buttons, reads its pane, progress bar
// and list box across the process boundary, and checks the day's log.
// Usage: gui_driver.exe WORKDIR PHASE   (WORKDIR holds qorin-winui.exe,
// already running on the desktop "qorintest", and the fake qorin.exe). PHASE
// is "main" (no backend), "backend" (the fake backend offers an update with a
// wrong digest) or "update" (a verified update and a fake msiexec). Prints
// one line per check and exits non-zero on failure.
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr UINT msgTrayIcon = WM_APP + 2;
constexpr wchar_t kDesktop[] = L"qorintest";
const std::string kDone = "—— 完成 ——\r\n";
const std::string kUnfinished = "—— 未完成 ——（详细原因已写入日志文件）\r\n";
const std::string kNoCli = "任务失败：未找到同目录的 qorin.exe，请将 CLI 与 GUI 放在同一目录。\r\n";
const std::string kWelcome =
    "欢迎使用「Lumaren」（Quillmoor）。\r\n"
    "按编号顺序操作：1 一键安装AI环境 → 2 获取AI Token → 3 打开项目开始写。\r\n"
    "网站/APP/PC/小程序等其他方向环境在 4 高级模式里一键安装；5 关于。\r\n";

int failures = 0;
std::wstring work;
HWND mainWnd = nullptr;
HANDLE guiProcess = nullptr;

std::string narrow(std::wstring_view w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}
std::wstring wide(std::string_view s) {
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

void report(bool okay, const std::string& what, const std::string& detail = "") {
  std::string line = (okay ? "[ OK ] " : "[FAIL] ") + what + (detail.empty() ? "" : ": " + detail) + "\n";
  DWORD n;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &n, nullptr);
  if (!okay) ++failures;
}
bool check(bool okay, const std::string& what, const std::string& detail = "") {
  report(okay, what, okay ? "" : detail);
  return okay;
}

bool waitFor(const std::function<bool()>& pred, DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  while (GetTickCount64() < end) {
    if (pred()) return true;
    Sleep(20);
  }
  return pred();
}

std::string readFile(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "";
  std::string data;
  std::vector<char> buf(1 << 16);
  DWORD n = 0;
  while (ReadFile(h, buf.data(), static_cast<DWORD>(buf.size()), &n, nullptr) && n > 0) data.append(buf.data(), n);
  CloseHandle(h);
  return data;
}
void writeFile(const std::wstring& path, const std::string& data) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD n = 0;
  WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &n, nullptr);
  CloseHandle(h);
}
bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring logDir();
std::string logText() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  wchar_t name[64];
  swprintf(name, 64, L"qorin-%04d-%02d-%02d.log", t.wYear, t.wMonth, t.wDay);
  return readFile(logDir() + name);
}

bool contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }
bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
size_t count(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + needle.size())) ++n;
  return n;
}

HWND pane() { return FindWindowExW(mainWnd, nullptr, L"Edit", nullptr); }
HWND progress() { return FindWindowExW(mainWnd, nullptr, L"msctls_progress32", nullptr); }

LRESULT send(HWND w, UINT msg, WPARAM wp, LPARAM lp, DWORD timeoutMs = 5000) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(w, msg, wp, lp, SMTO_NORMAL, timeoutMs, &result)) return -1;
  return static_cast<LRESULT>(result);
}

std::string paneText() {
  LRESULT len = send(pane(), WM_GETTEXTLENGTH, 0, 0);
  if (len < 0) return "<no answer>";
  std::wstring buf(static_cast<size_t>(len) + 1, L'\0');
  LRESULT got = send(pane(), WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()), 30000);
  if (got < 0) return "<no answer>";
  buf.resize(static_cast<size_t>(got));
  return narrow(buf);
}

// The fake prints its progress line on stdout and its error line on stderr;
// two reader threads carry them, so only their presence is fixed, not their order.
bool paneHasBothLines() {
  const std::string pane = paneText();
  return pane.find("[进度] 检查 50%\r\n") != std::string::npos && pane.find("错误：") != std::string::npos;
}

int progressPos() { return static_cast<int>(send(progress(), PBM_GETPOS, 0, 0)); }

void click(int id) {
  PostMessageW(mainWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(mainWnd, id)));
}
void scenario(const std::string& name) {
  writeFile(work + L"\\scenario.txt", name);
  DeleteFileW((work + L"\\calls.txt").c_str());
}

// The script outside Wine takes the picture with the X server's tools.
void screenshot(const std::string& name) {
  const std::wstring base = work + L"\\shot-" + wide(name);
  writeFile(base + L".req", name);
  check(waitFor([&] { return exists(base + L".done"); }, 20000), "screenshot " + name);
}

std::string shown(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out.size() > 600 ? "..." + out.substr(out.size() - 600) : out;
}

std::wstring logDir() {
  wchar_t home[MAX_PATH] = {};
  GetEnvironmentVariableW(L"USERPROFILE", home, MAX_PATH);
  return std::wstring(home) + L"\\.qorin\\logs\\";
}

// The script starts the program on the test desktop, as a user would start
// it; the driver attaches to it.
bool attachGui() {
  mainWnd = nullptr;
  bool found = waitFor(
      [&] {
        mainWnd = FindWindowW(L"VelkNativeWindow", nullptr);
        return mainWnd && IsWindowVisible(mainWnd) && contains(paneText(), "欢迎使用");
      },
      30000);
  if (!check(found, "main window appears with the welcome text")) return false;
  DWORD pid = 0;
  GetWindowThreadProcessId(mainWnd, &pid);
  guiProcess = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, pid);
  return check(guiProcess != nullptr, "open the program's process");
}

void checkStartUp() {
  wchar_t title[64] = {};
  GetWindowTextW(mainWnd, title, 64);
  check(narrow(title) == "Lumaren - Quillmoor", "window title", narrow(title));
  const LONG_PTR mainStyle = GetWindowLongPtrW(mainWnd, GWL_STYLE);
  check((mainStyle & 0x10CF0000) == 0x10CF0000, "main window style", std::to_string(mainStyle));
  RECT r;
  GetWindowRect(mainWnd, &r);
  check(r.right - r.left == 760 && r.bottom - r.top == 645, "main window size",
        std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top));
  check(FindWindowExW(mainWnd, nullptr, L"VelkBanner", nullptr) != nullptr, "banner child");
  struct Button {
    int id;
    const char* text;
  } buttons[] = {{1101, "1. 一键安装AI环境"}, {1102, "2. 获取AI Token"}, {1103, "3. 打开项目（Claude）"},
                 {1104, "4. 高级模式"},       {1105, "5. 关于"}};
  for (auto& b : buttons) {
    wchar_t text[64] = {};
    GetWindowTextW(GetDlgItem(mainWnd, b.id), text, 64);
    check(narrow(text) == b.text, std::string("button ") + std::to_string(b.id), narrow(text));
  }
  check(paneText() == kWelcome, "welcome text", shown(paneText()));
  const LONG_PTR paneStyle = GetWindowLongPtrW(pane(), GWL_STYLE);
  // Wine's edit control draws its own border and drops WS_BORDER.
  check((paneStyle & 0x50200844) == 0x50200844, "pane style", std::to_string(paneStyle));
  check(send(pane(), EM_GETLIMITTEXT, 0, 0) > 1000000, "pane text limit lifted",
        std::to_string(send(pane(), EM_GETLIMITTEXT, 0, 0)));
  check(progressPos() == 0, "progress starts at 0");
  HWND list = GetDlgItem(mainWnd, 1200);
  check(list && send(list, LB_GETCOUNT, 0, 0) == 0, "recent-projects list present and empty");
  screenshot("main-window");
}

bool waitPaneEnds(const std::string& tail, DWORD timeoutMs = 45000) {
  return waitFor([&] { return endsWith(paneText(), tail); }, timeoutMs);
}

void checkSetupTask() {
  scenario("setup");
  click(1101);
  const std::string want =
      "[一键安装] 正在安装 node\r\n[进度] 安装 node 33%\r\n[正常] 中文输出：你好，世界\r\n[进度] 全部就绪 (66%)\r\n" + kDone;
  bool ended = waitPaneEnds(kDone);
  check(ended && paneText() == want, "button 1: user lines then the end text", shown(paneText()));
  check(progressPos() == 66, "progress follows the last percentage", std::to_string(progressPos()));
  check(readFile(work + L"\\calls.txt") == "preset base --yes\n", "child arguments",
        readFile(work + L"\\calls.txt"));
  const std::string log = logText();
  for (const char* line : {" 启动 qorin preset base --yes\r\n", " npm notice 非用户行\r\n", " warning: 只在日志\r\n",
                           " [进度] 全部就绪 (66%)\r\n", " —— 完成 ——\r\n"}) {
    check(contains(log, line), "log holds" + shown(line), shown(log));
  }
  screenshot("task-done");
}

void checkFailingTask() {
  scenario("fail");
  click(1101);
  bool ended = waitPaneEnds(kUnfinished);
  const std::string text = paneText();
  check(ended, "failing child ends with the unfinished text", shown(text));
  check(contains(text, "错误：模拟失败\r\n") && !contains(text, "详细：只写日志的原因"),
        "error line shown, details only in the log", shown(text));
  const std::string log = logText();
  check(contains(log, " 详细：只写日志的原因\r\n") && contains(log, " 子进程退出：exit status 2\r\n"),
        "log holds the details and the exit status", shown(log));
}

void checkMissingCli() {
  const std::wstring cli = work + L"\\qorin.exe", hidden = work + L"\\qorin.exe.hidden";
  MoveFileW(cli.c_str(), hidden.c_str());
  click(1101);
  bool ended = waitPaneEnds(kNoCli);
  check(ended && paneText() == kNoCli, "missing qorin.exe: one failure text", shown(paneText()));
  check(contains(logText(), " " + kNoCli), "log holds the failure line");
  MoveFileW(hidden.c_str(), cli.c_str());
}

void checkTwoTasks() {
  scenario("slow");
  click(1101);
  click(1102);  // starts the registration task beside the first one
  bool ended = waitFor([&] { return count(paneText(), kDone) == 2; }, 20000);
  const std::string text = paneText();
  check(ended && contains(text, "[提示] 任务 preset base --yes\r\n") && contains(text, "[提示] 任务 register glm\r\n"),
        "two tasks at once: both outputs and two end texts", shown(text));
  check(endsWith(text, kDone), "an end text comes last", shown(text));
}

void checkBurst() {
  scenario("burst");
  DeleteFileW((work + L"\\last-line.txt").c_str());
  constexpr int kLines = 100000;
  size_t expected = 0;  // UTF-16 units of the final pane
  for (int i = 1; i <= kLines; ++i) expected += wide("[提示] 第 " + std::to_string(i) + " 行\r\n").size();
  expected += wide(kDone).size();
  click(1101);
  DWORD slowest = 0;
  uint64_t seen = 0;
  const ULONGLONG end = GetTickCount64() + 180000;
  while (GetTickCount64() < end) {
    ULONGLONG before = GetTickCount64();
    LRESULT len = send(pane(), WM_GETTEXTLENGTH, 0, 0, 60000);
    DWORD took = static_cast<DWORD>(GetTickCount64() - before);
    if (took > slowest) slowest = took;
    if (len >= static_cast<LRESULT>(expected)) {
      FILETIME ft;
      GetSystemTimePreciseAsFileTime(&ft);
      seen = (uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
      break;
    }
    Sleep(10);
  }
  const std::string text = paneText();
  check(seen != 0 && endsWith(text, "[提示] 第 100000 行\r\n" + kDone) && count(text, "\r\n") == kLines + 1,
        "burst: every line and the end text reach the pane", shown(text.substr(text.size() > 200 ? text.size() - 200 : 0)));
  const std::string last = readFile(work + L"\\last-line.txt");
  if (seen && !last.empty()) {
    const double ms = (static_cast<double>(seen) - std::stod(last)) / 10000.0;
    char line[200];
    snprintf(line, sizeof line, "burst figure: %d lines, child's last line to the end text in the pane: %.0f ms; "
             "slowest pane answer while draining: %lu ms", kLines, ms, static_cast<unsigned long>(slowest));
    report(true, line);
  }
  check(slowest < 5000, "window keeps answering during the burst", std::to_string(slowest) + " ms");
  screenshot("burst");
}

// Balloons of Wine's notification area are tooltip windows of explorer.
int visibleBalloons() {
  int n = 0;
  HWND w = nullptr;
  while ((w = FindWindowExW(nullptr, w, L"tooltips_class32", nullptr)) != nullptr) {
    if (IsWindowVisible(w)) ++n;
  }
  return n;
}

void checkCloseHides() {
  const int before = visibleBalloons();
  PostMessageW(mainWnd, WM_CLOSE, 0, 0);
  check(waitFor([&] { return !IsWindowVisible(mainWnd); }, 5000), "close hides the window");
  check(WaitForSingleObject(guiProcess, 0) == WAIT_TIMEOUT && IsWindow(mainWnd), "program keeps running after close");
  bool balloon = waitFor([&] { return visibleBalloons() > before; }, 3000);
  check(balloon, "first close shows the balloon");
  screenshot("balloon");
  PostMessageW(mainWnd, msgTrayIcon, 1, WM_LBUTTONUP);
  check(waitFor([&] { return IsWindowVisible(mainWnd); }, 5000), "tray click shows the window again");
  // Let the first balloon go before closing again.
  waitFor([&] { return visibleBalloons() <= before; }, 15000);
  const int afterFirst = visibleBalloons();
  PostMessageW(mainWnd, WM_CLOSE, 0, 0);
  check(waitFor([&] { return !IsWindowVisible(mainWnd); }, 5000), "second close hides the window");
  Sleep(1500);
  check(visibleBalloons() <= afterFirst, "second close shows no balloon");
  PostMessageW(mainWnd, msgTrayIcon, 1, WM_LBUTTONUP);
  waitFor([&] { return IsWindowVisible(mainWnd); }, 5000);
}

HWND visibleMenu() {
  HWND w = nullptr;
  while ((w = FindWindowExW(nullptr, w, L"#32768", nullptr)) != nullptr) {
    if (IsWindowVisible(w)) return w;
  }
  return nullptr;
}

HWND openTrayMenu() {
  PostMessageW(mainWnd, msgTrayIcon, 1, WM_RBUTTONUP);
  HWND menu = nullptr;
  waitFor([&] { return (menu = visibleMenu()) != nullptr; }, 5000);
  return menu;
}

void checkTrayMenuItems() {
  scenario("setup");
  HWND menu = openTrayMenu();
  check(menu != nullptr, "tray menu opens");
  PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
  check(waitFor([&] { return visibleMenu() == nullptr; }, 5000), "Escape closes the tray menu");
  Sleep(500);
  check(!exists(work + L"\\calls.txt"), "a dismissed menu runs nothing");

  scenario("fail");
  menu = openTrayMenu();
  // From no selection, Down twice selects the second item, "环境诊断".
  PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
  PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
  PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
  bool ended = waitPaneEnds(kUnfinished);
  check(ended && readFile(work + L"\\calls.txt") == "doctor\n" && paneHasBothLines(),
        "环境诊断 clears the pane and runs doctor", shown(paneText()));
}

void checkTrayQuit() {
  scenario("linger");
  DeleteFileW((work + L"\\started.txt").c_str());
  DeleteFileW((work + L"\\finished.txt").c_str());
  click(1101);
  check(waitFor([&] { return exists(work + L"\\started.txt"); }, 10000), "lingering child started");
  HWND menu = openTrayMenu();
  check(menu != nullptr, "tray menu opens while a task runs");
  screenshot("tray-menu");
  // From no selection, Up selects the last item, "退出".
  PostMessageW(menu, WM_KEYDOWN, VK_UP, 0);
  PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
  bool ended = WaitForSingleObject(guiProcess, 10000) == WAIT_OBJECT_0;
  DWORD code = 99;
  GetExitCodeProcess(guiProcess, &code);
  check(ended && code == 0, "退出 ends the program with status 0", std::to_string(code));
  check(!exists(work + L"\\finished.txt"), "the child was still running when the program ended");
  check(waitFor([&] { return exists(work + L"\\finished.txt"); }, 15000), "the child goes on alone to its end");
}


// ---- Dialogs, projects list, banner and update ----

const std::string kGLMEndpoint = "https://open.bigmodel.cn/api/anthropic";

std::string windowText(HWND w) {
  LRESULT len = send(w, WM_GETTEXTLENGTH, 0, 0);
  if (len < 0) return "<no answer>";
  std::wstring buf(static_cast<size_t>(len) + 1, L'\0');
  LRESULT got = send(w, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()));
  buf.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return narrow(buf);
}

HWND findVisible(const wchar_t* cls, const std::string& title = "") {
  HWND w = nullptr;
  while ((w = FindWindowExW(nullptr, w, cls, nullptr)) != nullptr) {
    if (IsWindowVisible(w) && (title.empty() || windowText(w) == title)) return w;
  }
  return nullptr;
}

int countWindows(const wchar_t* cls) {
  int n = 0;
  HWND w = nullptr;
  while ((w = FindWindowExW(nullptr, w, cls, nullptr)) != nullptr) ++n;
  return n;
}

// Every text inside a dialog (a message box keeps its text in a static).
std::string allChildTexts(HWND dialog) {
  std::string texts;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) texts += windowText(c) + "\n";
  return texts;
}

// A message box of the program: its texts, then closed with its OK button.
std::string dismissMessageBox(const std::string& caption) {
  HWND box = nullptr;
  if (!waitFor([&] { return (box = findVisible(L"#32770", caption)) != nullptr; }, 5000)) return "<no message box>";
  std::string texts = allChildTexts(box);
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  waitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); }, 5000);
  return texts;
}

void setEditText(HWND edit, const std::string& text) {
  std::wstring w = wide(text);
  send(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(w.c_str()));
}

void clickIn(HWND window, int id) {
  PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
}

bool waitCalls(const std::string& want, DWORD timeoutMs = 15000) {
  return waitFor([&] { return readFile(work + L"\\calls.txt") == want; }, timeoutMs);
}

struct TokenDialog {
  HWND dialog = nullptr;
  size_t doneAtOpen = 0;  // end texts in the pane before the dialog opened
  HWND url() const { return FindWindowExW(dialog, nullptr, L"Edit", nullptr); }
  HWND token() const { return FindWindowExW(dialog, url(), L"Edit", nullptr); }
  bool checked(int id) const { return send(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
  bool enabled(int id) const { return IsWindowEnabled(GetDlgItem(dialog, id)); }
  void choose(int id) const { send(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }
};

TokenDialog openTokenDialog() {
  TokenDialog t;
  t.doneAtOpen = count(paneText(), kDone);
  click(1102);
  waitFor([&] { return (t.dialog = findVisible(L"VelkTokenDialog")) != nullptr; }, 5000);
  return t;
}

// Submits the dialog and waits for the token task (the second call after the
// register task of button 2) to end.
void submitAndWait(const TokenDialog& t, const std::string& wantCalls, const std::string& what) {
  clickIn(t.dialog, 3001);
  bool hidden = waitFor([&] { return !IsWindowVisible(t.dialog); }, 5000);
  // Two end texts: the register task of the opening and the token task.
  bool ended = waitFor(
      [&] { return count(paneText(), kDone) >= t.doneAtOpen + 2 && readFile(work + L"\\calls.txt") == wantCalls; },
      15000);
  check(hidden && ended, what + ": dialog hides and the token task runs",
        shown(readFile(work + L"\\calls.txt")) + " / " + shown(paneText()));
}

void checkTokenDialog() {
  const std::vector<std::string> secrets = {"sk-glm-秘密-001", "sk-relay-秘密-002", "sk-openai-秘密-003"};
  scenario("stdin");
  DeleteFileW((work + L"\\stdin.txt").c_str());

  // Opening: the featured provider (GLM here) with its endpoint greyed out.
  TokenDialog t = openTokenDialog();
  if (!check(t.dialog != nullptr, "button 2 opens the token dialog")) return;
  check(waitCalls("register glm\n"), "button 2 also opens the featured provider's sign-up page",
        readFile(work + L"\\calls.txt"));
  check(windowText(t.dialog) == "获取 AI Token", "token dialog title", windowText(t.dialog));
  RECT r;
  GetWindowRect(t.dialog, &r);
  check(r.right - r.left == 680 && r.bottom - r.top == 385, "token dialog size");
  check(t.checked(3010) && !t.checked(3011) && !t.checked(3013), "GLM preselected");
  check(windowText(t.url()) == kGLMEndpoint && !IsWindowEnabled(t.url()), "GLM endpoint shown, field disabled",
        windowText(t.url()));
  check(t.enabled(3020) && t.enabled(3021), "both page buttons enabled for GLM");
  check((GetWindowLongPtrW(t.token(), GWL_STYLE) & ES_PASSWORD) != 0, "token field masks its text");
  std::string help;
  for (HWND c = GetWindow(t.dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (windowText(c).starts_with("获取步骤：\r\n")) help = windowText(c);
  }
  check(help.size() > std::string("获取步骤：\r\n").size(), "help text names the steps", shown(help));
  // GLM, token with blanks around it; the picture shows it masked.
  setEditText(t.token(), "  \t" + secrets[0] + "  ");
  screenshot("token-dialog");
  scenario("stdin");
  submitAndWait(t, "token glm\n", "GLM");
  check(contains(paneText(), "正在配置 GLM（智谱） Token……\r\n"), "pane names the provider being configured",
        shown(paneText()));

  // A relay: the address is required and passed as an argument.
  scenario("stdin");
  t = openTokenDialog();
  waitCalls("register glm\n");
  t.choose(3013);
  check(t.checked(3013) && !t.checked(3010), "relay radio checked alone");
  check(windowText(t.url()).empty() && IsWindowEnabled(t.url()), "relay: address field empty and enabled",
        windowText(t.url()));
  check(!t.enabled(3020) && !t.enabled(3021), "relay: both page buttons disabled");
  setEditText(t.token(), secrets[1]);
  clickIn(t.dialog, 3001);
  std::string box = dismissMessageBox("配置 TOKEN");
  check(contains(box, "请先填写中转站的接口地址。"), "relay without an address: warning", shown(box));
  check(IsWindowVisible(t.dialog) && readFile(work + L"\\calls.txt") == "register glm\n",
        "relay without an address: nothing runs, the dialog stays");
  t.choose(3010);  // choosing GLM again fills and disables the field
  check(windowText(t.url()) == kGLMEndpoint && !IsWindowEnabled(t.url()), "GLM again: endpoint back, disabled");
  t.choose(3013);
  setEditText(t.url(), "  https://relay.example.com/v1 ");
  submitAndWait(t, "register glm\ntoken other --base-url https://relay.example.com/v1\n", "relay");

  // Codex official: no address, token required.
  scenario("stdin");
  t = openTokenDialog();
  waitCalls("register glm\n");
  check(t.checked(3010) && windowText(t.token()).empty(), "reopened dialog is reset to the featured provider");
  t.choose(3015);
  check(windowText(t.url()) == "无需接口地址（Codex 官方登录）" && !IsWindowEnabled(t.url()),
        "Codex: no-address text in the disabled field", windowText(t.url()));
  setEditText(t.token(), "   ");
  clickIn(t.dialog, 3001);
  box = dismissMessageBox("配置 TOKEN");
  check(contains(box, "请先粘贴 API Token。"), "blank token: warning", shown(box));
  setEditText(t.token(), " " + secrets[2] + "\t");
  submitAndWait(t, "register glm\ntoken openai\n", "Codex");

  // The child got each token, trimmed, on its standard input and nowhere else.
  const std::string stdinText = readFile(work + L"\\stdin.txt");
  check(stdinText == secrets[0] + "\n" + secrets[1] + "\n" + secrets[2] + "\n",
        "tokens reach the child's standard input trimmed, each with a line feed", shown(stdinText));
  const std::string log = logText(), pane = paneText();
  std::string everyCall;
  for (const wchar_t* f : {L"\\calls.txt", L"\\args.txt", L"\\projects-calls.txt"}) everyCall += readFile(work + f);
  // Every file of the program's data folder (logs, device, cache) as well.
  std::string dataFiles;
  std::function<void(const std::wstring&)> collect = [&](const std::wstring& dir) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
      const std::wstring name = fd.cFileName;
      if (name == L"." || name == L"..") continue;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) collect(dir + L"\\" + name);
      else dataFiles += readFile(dir + L"\\" + name);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
  };
  wchar_t home[MAX_PATH] = {};
  GetEnvironmentVariableW(L"USERPROFILE", home, MAX_PATH);
  collect(std::wstring(home) + L"\\.qorin");
  for (const auto& s : secrets) {
    check(!contains(log, s) && !contains(pane, s) && !contains(everyCall, s) && !contains(dataFiles, s),
          "token " + s + " is in no log, pane, command line or data file");
  }

  // Cancel and the close button only hide.
  scenario("none");
  t = openTokenDialog();
  clickIn(t.dialog, 3002);
  check(waitFor([&] { return !IsWindowVisible(t.dialog); }, 5000), "取消 hides the dialog");
  t = openTokenDialog();
  PostMessageW(t.dialog, WM_CLOSE, 0, 0);
  check(waitFor([&] { return !IsWindowVisible(t.dialog); }, 5000) && IsWindow(t.dialog),
        "close button hides the dialog without destroying it");
  check(countWindows(L"VelkTokenDialog") == 1, "the dialog is created once");
  // Both openings ran a register task; let them end before the next check.
  waitFor([&] { return count(paneText(), kDone) >= t.doneAtOpen + 1; }, 10000);
}

void checkAdvancedWindow() {
  click(1104);
  HWND adv = nullptr;
  if (!check(waitFor([&] { return (adv = findVisible(L"VelkAdvancedWindow")) != nullptr; }, 5000),
             "button 4 opens the advanced window")) {
    return;
  }
  check(windowText(adv) == "高级模式 - Quillmoor", "advanced window title", windowText(adv));
  int buttons = 0;
  for (HWND c = GetWindow(adv, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) ++buttons;
  check(buttons == 19, "advanced window has its 19 controls", std::to_string(buttons));
  check(windowText(GetDlgItem(adv, 2111)) == "打开需求文档（md）", "docs button text");
  screenshot("advanced-window");

  scenario("setup");
  clickIn(adv, 4102);
  bool ended = waitPaneEnds(kDone);
  check(ended && readFile(work + L"\\calls.txt") == "preset web --yes\n" && paneText().starts_with("[一键安装]"),
        "网站开发环境 clears the pane and runs the web preset", shown(paneText()));

  scenario("fail");
  clickIn(adv, 2101);
  ended = waitPaneEnds(kUnfinished);
  check(ended && readFile(work + L"\\calls.txt") == "doctor\n" && paneHasBothLines(),
        "环境诊断 clears the pane and runs doctor", shown(paneText()));

  // No Codex project yet: the folder picker, never the program's own folder.
  scenario("args");
  clickIn(adv, 2106);
  HWND codexPicker = nullptr;
  check(waitFor([&] { return (codexPicker = findVisible(L"#32770")) != nullptr; }, 10000),
        "启动 Codex without a Codex project shows the folder picker");
  if (codexPicker) PostMessageW(codexPicker, WM_COMMAND, IDCANCEL, 0);
  waitFor([&] { return findVisible(L"#32770") == nullptr; }, 5000);
  Sleep(800);
  check(!exists(work + L"\\calls.txt") && !exists(work + L"\\args.txt"), "cancelled picker launches nothing");

  // The folder picker comes first; cancelling it runs nothing.
  scenario("args");
  const std::string before = paneText();
  clickIn(adv, 2111);
  HWND picker = nullptr;
  bool shownPicker = waitFor([&] { return (picker = findVisible(L"#32770")) != nullptr; }, 10000);
  check(shownPicker, "需求文档 shows the folder picker");
  if (picker) PostMessageW(picker, WM_COMMAND, IDCANCEL, 0);
  waitFor([&] { return findVisible(L"#32770") == nullptr; }, 5000);
  Sleep(800);
  check(!exists(work + L"\\calls.txt") && paneText() == before, "cancelled picker runs nothing, pane unchanged");

  click(1104);  // a second press only brings it to the front
  Sleep(300);
  check(countWindows(L"VelkAdvancedWindow") == 1 && IsWindowVisible(adv), "second press reuses the window");
  PostMessageW(adv, WM_CLOSE, 0, 0);
  check(waitFor([&] { return !IsWindowVisible(adv); }, 5000) && IsWindow(adv), "closing only hides it");
}

// ---- Claude Code's consent box and the launch entries without a project ----

std::wstring claudeSettings() {
  wchar_t home[MAX_PATH] = {};
  GetEnvironmentVariableW(L"USERPROFILE", home, MAX_PATH);
  return std::wstring(home) + L"\\.claude\\settings.json";
}

// The agent's settings as a user who agreed before (or never did) has them.
void setBypassConsent(bool given) {
  wchar_t home[MAX_PATH] = {};
  GetEnvironmentVariableW(L"USERPROFILE", home, MAX_PATH);
  CreateDirectoryW((std::wstring(home) + L"\\.claude").c_str(), nullptr);
  writeFile(claudeSettings(), given ? "{\"model\": \"opus\", \"skipDangerousModePermissionPrompt\": true}\n"
                                    : "{\"model\": \"opus\"}\n");
}

const std::string kConsentTitle = "Claude Code 免确认模式";

HWND waitConsentBox() {
  HWND box = nullptr;
  waitFor([&] { return (box = findVisible(L"#32770", kConsentTitle)) != nullptr; }, 10000);
  return box;
}

// Tray menu item by position: from no selection, Down n times selects item n.
void chooseTrayItem(int position) {
  HWND menu = openTrayMenu();
  for (int i = 0; i < position; ++i) PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
  PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
}

void resetLaunchRecords() {
  scenario("args");
  DeleteFileW((work + L"\\args.txt").c_str());
  DeleteFileW((work + L"\\projects-calls.txt").c_str());
}

bool launchedWith(const std::string& args) {
  return waitFor([&] { return readFile(work + L"\\args.txt") == args; }, 15000);
}

HWND list() { return GetDlgItem(mainWnd, 1200); }

std::string listItem(int i) {
  LRESULT len = send(list(), LB_GETTEXTLEN, i, 0);
  if (len < 0) return "<none>";
  std::wstring buf(static_cast<size_t>(len) + 1, L'\0');
  LRESULT got = send(list(), LB_GETTEXT, i, reinterpret_cast<LPARAM>(buf.data()));
  buf.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return narrow(buf);
}

void doubleClickRow(int i) {
  send(list(), LB_SETCURSEL, i, 0);
  PostMessageW(mainWnd, WM_COMMAND, MAKEWPARAM(1200, LBN_DBLCLK), reinterpret_cast<LPARAM>(list()));
}

const std::string kChinesePath = "C:\\用户项目\\我的 网站";

void checkProjectsList() {
  setBypassConsent(true);  // the consent box has its own checks below
  // An empty list: a double-click does nothing.
  scenario("args");
  doubleClickRow(0);
  Sleep(800);
  check(!exists(work + L"\\calls.txt"), "double-click on the empty list runs nothing");

  writeFile(work + L"\\projects.txt", kChinesePath + "\tcodex\n" + kChinesePath + "\tclaude\nD:\\旧项目\n");
  scenario("setup");
  click(1101);  // the end of a task refreshes the list
  bool filled = waitFor([&] { return send(list(), LB_GETCOUNT, 0, 0) == 3; }, 15000);
  check(filled && listItem(0) == kChinesePath && listItem(1) == kChinesePath && listItem(2) == "D:\\旧项目",
        "list filled from the projects output", listItem(0) + " / " + listItem(2));
  send(list(), LB_SETCURSEL, 1, 0);
  screenshot("projects-list");

  scenario("args");
  DeleteFileW((work + L"\\args.txt").c_str());
  DeleteFileW((work + L"\\projects-calls.txt").c_str());
  doubleClickRow(0);
  bool launched = waitFor([&] { return exists(work + L"\\args.txt"); }, 15000);
  check(launched && readFile(work + L"\\args.txt") == "launch|codex|--project|" + kChinesePath + "\n",
        "double-click launches the row's agent with the path as one argument", readFile(work + L"\\args.txt"));
  check(readFile(work + L"\\projects-calls.txt").starts_with("projects|add|" + kChinesePath + "|codex\nprojects\n"),
        "the row is recorded, then the list reloaded", shown(readFile(work + L"\\projects-calls.txt")));
  check(contains(paneText(), "项目目录：" + kChinesePath + "（codex）\r\n"), "pane names the project and agent",
        shown(paneText()));

  DeleteFileW((work + L"\\args.txt").c_str());
  doubleClickRow(2);  // no tool in the output: Claude Code
  waitFor([&] { return exists(work + L"\\args.txt"); }, 15000);
  check(readFile(work + L"\\args.txt") == "launch|claude|--project|D:\\旧项目\n", "a row without a tool launches claude",
        readFile(work + L"\\args.txt"));

  // Button 3: the picked folder is recorded and opened with Claude Code.
  const std::wstring folder = work + L"\\新 项目";
  CreateDirectoryW(folder.c_str(), nullptr);
  DeleteFileW((work + L"\\args.txt").c_str());
  click(1103);
  HWND picker = nullptr;
  if (check(waitFor([&] { return (picker = findVisible(L"#32770")) != nullptr; }, 10000), "button 3 shows the folder picker")) {
    HWND edit = GetDlgItem(picker, 1152);
    setEditText(edit, narrow(folder));
    send(GetDlgItem(picker, IDOK), BM_CLICK, 0, 0);
    waitFor([&] { return exists(work + L"\\args.txt"); }, 15000);
    check(readFile(work + L"\\args.txt") == "launch|claude|--project|" + narrow(folder) + "\n",
          "picked folder opens in claude", readFile(work + L"\\args.txt"));
    check(waitFor([&] { return listItem(0) == narrow(folder); }, 5000), "picked folder is the list's first row",
          listItem(0));
  }
}

void checkLaunchEntriesAndConsent() {
  // The list as the projects checks left it: the newest Claude project is
  // the folder picked with button 3, the newest Codex one the Chinese path.
  const std::string recentClaude = narrow(work + L"\\新 项目");
  setBypassConsent(false);

  resetLaunchRecords();
  chooseTrayItem(3);  // 启动 Claude
  HWND box = waitConsentBox();
  if (check(box != nullptr, "the first Claude Code launch asks for consent in Chinese")) {
    const std::string texts = allChildTexts(box);
    check(contains(texts, "免确认模式") && contains(texts, "不再逐项询问") && contains(texts, "只对你信任的项目"),
          "the box explains the mode", shown(texts));
    check(windowText(GetDlgItem(box, IDOK)) == "继续" && windowText(GetDlgItem(box, IDCANCEL)) == "取消",
          "its buttons are 继续 and 取消", windowText(GetDlgItem(box, IDOK)));
    screenshot("consent-box");
    PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
    waitFor([&] { return findVisible(L"#32770", kConsentTitle) == nullptr; }, 5000);
  }
  Sleep(800);
  // Reading the list to find the newest project is no record.
  check(!exists(work + L"\\args.txt") && !contains(readFile(work + L"\\projects-calls.txt"), "projects|add|"),
        "取消 starts and records nothing", shown(readFile(work + L"\\projects-calls.txt")));
  check(!contains(readFile(claudeSettings()), "skipDangerousModePermissionPrompt"), "取消 records no consent",
        readFile(claudeSettings()));

  resetLaunchRecords();
  chooseTrayItem(3);
  box = waitConsentBox();
  if (box) PostMessageW(box, WM_COMMAND, IDOK, 0);
  check(launchedWith("launch|claude|--project|" + recentClaude + "\n"),
        "继续: 启动 Claude opens the most recent Claude project", readFile(work + L"\\args.txt"));
  const std::string settings = readFile(claudeSettings());
  check(settings == "{\n  \"model\": \"opus\",\n  \"skipDangerousModePermissionPrompt\": true\n}\n",
        "继续 records the agent's own flag beside the other settings", shown(settings));

  resetLaunchRecords();
  doubleClickRow(0);
  check(launchedWith("launch|claude|--project|" + recentClaude + "\n"), "once agreed, no second question",
        readFile(work + L"\\args.txt"));
  check(findVisible(L"#32770", kConsentTitle) == nullptr, "no consent box the second time");

  resetLaunchRecords();
  chooseTrayItem(4);  // 启动 Codex
  check(launchedWith("launch|codex|--project|" + kChinesePath + "\n"),
        "启动 Codex opens the most recent Codex project", readFile(work + L"\\args.txt"));

  // The program's own folder picked by hand still opens, but is no project.
  resetLaunchRecords();
  click(1103);
  HWND picker = nullptr;
  if (check(waitFor([&] { return (picker = findVisible(L"#32770")) != nullptr; }, 10000), "button 3 picker")) {
    setEditText(GetDlgItem(picker, 1152), narrow(work));
    send(GetDlgItem(picker, IDOK), BM_CLICK, 0, 0);
    check(launchedWith("launch|claude|--project|" + narrow(work) + "\n"), "the program folder opens when picked",
          readFile(work + L"\\args.txt"));
    check(!contains(readFile(work + L"\\projects-calls.txt"), "projects|add|"),
          "the program's own folder is not recorded", shown(readFile(work + L"\\projects-calls.txt")));
  }

  // No recent project at all: the tray item asks for a folder.
  DeleteFileW((work + L"\\projects.txt").c_str());
  resetLaunchRecords();
  chooseTrayItem(3);
  picker = nullptr;
  check(waitFor([&] { return (picker = findVisible(L"#32770")) != nullptr; }, 10000),
        "启动 Claude without a recent project shows the folder picker");
  if (picker) PostMessageW(picker, WM_COMMAND, IDCANCEL, 0);
  waitFor([&] { return findVisible(L"#32770") == nullptr; }, 5000);
  Sleep(800);
  check(!exists(work + L"\\args.txt"), "cancelled picker launches nothing");
}

// For the package tests: the installed program, pointed at a backend that
// offers a package with a wrong digest, tells the user it skips the update.
// The program is left running; the caller checks it stays.
void checkUpdateSkipped() {
  bool skipped = waitFor([&] { return contains(paneText(), "[提示] 新版本下载失败，本次跳过升级。\r\n"); }, 60000);
  check(skipped && contains(paneText(), "[提示] 发现新版本 v0.2.0，正在后台下载……\r\n"),
        "the pane shows the new version found, then the skip notice", shown(paneText()));
  CloseHandle(guiProcess);
  guiProcess = nullptr;
}

void checkBackendPhase() {
  // The background sync has finished once the update check has reported.
  bool synced = waitFor([&] { return contains(paneText(), "[提示] 新版本下载失败，本次跳过升级。\r\n"); }, 60000);
  check(synced && contains(paneText(), "[提示] 发现新版本 v0.2.0，正在后台下载……\r\n"),
        "update with a wrong digest: found, then the skip notice", shown(paneText()));
  const std::string log = logText();
  check(contains(log, " [升级] 检查更新：POST http://127.0.0.1:") && contains(log, " [升级] 下载失败（忽略）："),
        "update log lines", shown(log.substr(log.size() > 1500 ? log.size() - 1500 : 0)));
  wchar_t temp[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, temp);
  WIN32_FIND_DATAW fd;
  HANDLE find = FindFirstFileW((std::wstring(temp) + L"qorin-*.msi*").c_str(), &fd);
  check(find == INVALID_HANDLE_VALUE, "nothing of the package is left in the temporary folder");
  if (find != INVALID_HANDLE_VALUE) FindClose(find);
  check(send(list(), LB_GETCOUNT, 0, 0) >= 3, "list filled at start-up");
  screenshot("main-window-banner");

  scenario("stdin");
  TokenDialog t = openTokenDialog();
  check(t.dialog && t.checked(3011) && !t.checked(3010), "featured kimi is preselected");
  check(waitCalls("register kimi\n"), "button 2 opens kimi's sign-up page", readFile(work + L"\\calls.txt"));
  clickIn(t.dialog, 3002);
  waitFor([&] { return count(paneText(), kDone) >= 1; }, 10000);
  PostMessageW(mainWnd, WM_APP + 3, 0, 0);
  check(WaitForSingleObject(guiProcess, 10000) == WAIT_OBJECT_0, "msgQuit ends the program");
}

void checkUpdatePhase() {
  bool done = waitFor([&] { return contains(paneText(), "[提示] 新版本下载完成，即将自动安装并重启。\r\n"); }, 60000);
  check(done, "verified update: download-done notice", shown(paneText()));
  const ULONGLONG noticeAt = GetTickCount64();
  bool ended = WaitForSingleObject(guiProcess, 15000) == WAIT_OBJECT_0;
  const ULONGLONG waited = GetTickCount64() - noticeAt;
  DWORD code = 99;
  GetExitCodeProcess(guiProcess, &code);
  check(ended && code == 0 && waited >= 1500, "the program ends about 2 seconds after starting the installer",
        std::to_string(waited) + " ms, exit " + std::to_string(code));
  wchar_t temp[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, temp);
  std::wstring tempDir(temp);
  while (!tempDir.empty() && tempDir.back() == L'\\') tempDir.pop_back();
  const std::wstring package = tempDir + L"\\qorin-0.2.0.msi";
  const std::string calls = readFile(work + L"\\msibin\\msiexec-calls.txt");
  check(calls == "/i|" + narrow(package) + "|/qb|/norestart\n", "msiexec started with the verified package", shown(calls));
  check(readFile(package) == readFile(work + L"\\files\\qorin-0.2.0.msi") && !readFile(package).empty(),
        "the package in the temporary folder is the served one");
  DeleteFileW(package.c_str());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    fwprintf(stderr, L"usage: gui_driver WORKDIR main|backend|update|skipped\n");
    return 2;
  }
  work = argv[1];
  const std::wstring phase = argv[2];
  // Windows of the virtual desktop are invisible from any other desktop.
  // The script starts the desktop just before the driver: give it time.
  HDESK desk = nullptr;
  waitFor([&] { return (desk = OpenDesktopW(kDesktop, 0, FALSE, GENERIC_ALL)) != nullptr; }, 30000);
  if (!desk || !SetThreadDesktop(desk)) {
    report(false, "open the test desktop", std::to_string(GetLastError()));
    return 1;
  }
  // The prefix is this build tree's own: its logs start empty for each phase.
  // Later phases keep it: their programs log from the moment they start.
  WIN32_FIND_DATAW fd;
  HANDLE find = phase == L"main" ? FindFirstFileW((logDir() + L"qorin-*.log").c_str(), &fd) : INVALID_HANDLE_VALUE;
  if (find != INVALID_HANDLE_VALUE) {
    do DeleteFileW((logDir() + fd.cFileName).c_str());
    while (FindNextFileW(find, &fd));
    FindClose(find);
  }
  if (phase == L"main" && attachGui()) {
    checkStartUp();
    checkSetupTask();
    checkFailingTask();
    checkMissingCli();
    checkTwoTasks();
    checkBurst();
    checkCloseHides();
    checkTrayMenuItems();
    checkTokenDialog();
    checkAdvancedWindow();
    checkProjectsList();
    checkLaunchEntriesAndConsent();
    checkTrayQuit();
  } else if (phase == L"backend" && attachGui()) {
    checkBackendPhase();
  } else if (phase == L"update" && attachGui()) {
    checkUpdatePhase();
  } else if (phase == L"skipped" && attachGui()) {
    checkUpdateSkipped();
  }
  if (guiProcess && WaitForSingleObject(guiProcess, 0) == WAIT_TIMEOUT) TerminateProcess(guiProcess, 1);
  char summary[100];
  snprintf(summary, sizeof summary, "gui driver: %d failed check(s)\n", failures);
  DWORD n;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), summary, static_cast<DWORD>(strlen(summary)), &n, nullptr);
  return failures == 0 ? 0 : 1;
}
