// Drives qorin-winui.exe under Wine: attaches to it on the test desktop,
// clicks its buttons, reads its pane, progress bar
// and list box across the process boundary, and checks the day's log.
// Usage: gui_driver.exe WORKDIR PHASE   (WORKDIR holds qorin-winui.exe,
// already running on the desktop "qorintest", and the fake qorin.exe). PHASE
// is "main" (no backend), "backend" (the fake backend offers an update with a
// wrong digest), "update" (a verified update and a fake msiexec) or "dpiN"
// (the windows' layout at N DPI, which the script set for the prefix). Prints
// one line per check and exits non-zero on failure.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/controls.h"

namespace {

namespace ids = qorin::desktop;
using qorin::desktop::WindowLayout;

constexpr UINT msgTrayIcon = WM_APP + 2;
constexpr wchar_t kDesktop[] = L"qorintest";
const std::string kDone = "—— 完成 ——\r\n";
const std::string kUnfinished = "—— 未完成 ——（详细原因已写入日志文件）\r\n";
const std::string kCancelled = "—— 已取消 ——\r\n";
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
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr,
                              nullptr);
  std::string s(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                      nullptr);
  return s;
}
std::wstring wide(std::string_view s) {
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

void report(bool okay, const std::string& what, const std::string& detail = "") {
  std::string line =
      (okay ? "[ OK ] " : "[FAIL] ") + what + (detail.empty() ? "" : ": " + detail) + "\n";
  DWORD n;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &n,
            nullptr);
  if (!okay) ++failures;
}
bool check(bool okay, const std::string& what, const std::string& detail = "") {
  report(okay, what, okay ? "" : detail);
  return okay;
}

// How long a condition may take on a loaded machine, where every task starts
// processes under Wine; a wait ends as soon as its condition holds.
constexpr DWORD kLoadedLimit = 60000;

bool waitFor(const std::function<bool()>& pred, DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  while (GetTickCount64() < end) {
    if (pred()) return true;
    Sleep(20);
  }
  return pred();
}

std::string readFile(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "";
  std::string data;
  std::vector<char> buf(1 << 16);
  DWORD n = 0;
  while (ReadFile(h, buf.data(), static_cast<DWORD>(buf.size()), &n, nullptr) && n > 0)
    data.append(buf.data(), n);
  CloseHandle(h);
  return data;
}
void writeFile(const std::wstring& path, const std::string& data) {
  HANDLE h =
      CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD n = 0;
  WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &n, nullptr);
  CloseHandle(h);
}
bool exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring logDir();
std::string logText() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  wchar_t name[64];
  swprintf(name, 64, L"qorin-%04d-%02d-%02d.log", t.wYear, t.wMonth, t.wDay);
  return readFile(logDir() + name);
}

bool contains(const std::string& hay, const std::string& needle) {
  return hay.find(needle) != std::string::npos;
}
bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
size_t count(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + needle.size()))
    ++n;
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
  return pane.find("[进度] 检查 50%\r\n") != std::string::npos &&
         pane.find("错误：") != std::string::npos;
}

int progressPos() { return static_cast<int>(send(progress(), PBM_GETPOS, 0, 0)); }

void click(int id) {
  PostMessageW(mainWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(mainWnd, id)));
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
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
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
  guiProcess =
      OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, pid);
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
  const ids::Rect& want = ids::mainLayout().rect;
  check(r.right - r.left == want.width && r.bottom - r.top == want.height, "main window size",
        std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top));
  check(FindWindowExW(mainWnd, nullptr, L"VelkBanner", nullptr) != nullptr, "banner child");
  struct Button {
    int id;
    const char* text;
  } buttons[] = {{ids::kMainSetup, "1. 一键安装AI环境"},
                 {ids::kMainToken, "2. 获取AI Token"},
                 {ids::kMainOpenProject, "3. 打开项目（Claude）"},
                 {ids::kMainAdvanced, "4. 高级模式"},
                 {ids::kMainAbout, "5. 关于"}};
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
  HWND list = GetDlgItem(mainWnd, ids::kMainProjectList);
  check(list && send(list, LB_GETCOUNT, 0, 0) == 0, "recent-projects list present and empty");
  screenshot("main-window");
}

bool waitPaneEnds(const std::string& tail, DWORD timeoutMs = 45000) {
  return waitFor([&] { return endsWith(paneText(), tail); }, timeoutMs);
}

void checkSetupTask() {
  scenario("setup");
  click(ids::kMainSetup);
  const std::string want =
      "[一键安装] 正在安装 node\r\n"
      "[进度] 安装 node 33%\r\n"
      "[正常] 中文输出：你好，世界\r\n"
      "[进度] 全部就绪 (66%)\r\n" +
      kDone;
  bool ended = waitPaneEnds(kDone);
  check(ended && paneText() == want, "button 1: user lines then the end text", shown(paneText()));
  check(progressPos() == 66, "progress follows the last percentage", std::to_string(progressPos()));
  check(readFile(work + L"\\calls.txt") == "preset base --yes\n", "child arguments",
        readFile(work + L"\\calls.txt"));
  const std::string log = logText();
  for (const char* line :
       {" 启动 qorin preset base --yes\r\n", " npm notice 非用户行\r\n", " warning: 只在日志\r\n",
        " [进度] 全部就绪 (66%)\r\n", " —— 完成 ——\r\n"}) {
    check(contains(log, line), "log holds" + shown(line), shown(log));
  }
  screenshot("task-done");
}

void checkFailingTask() {
  scenario("fail");
  click(ids::kMainSetup);
  bool ended = waitPaneEnds(kUnfinished);
  const std::string text = paneText();
  check(ended, "failing child ends with the unfinished text", shown(text));
  check(contains(text, "错误：模拟失败\r\n") && !contains(text, "详细：只写日志的原因"),
        "error line shown, details only in the log", shown(text));
  const std::string log = logText();
  check(
      contains(log, " 详细：只写日志的原因\r\n") && contains(log, " 子进程退出：exit status 2\r\n"),
      "log holds the details and the exit status", shown(log));
}

void checkMissingCli() {
  const std::wstring cli = work + L"\\qorin.exe", hidden = work + L"\\qorin.exe.hidden";
  MoveFileW(cli.c_str(), hidden.c_str());
  click(ids::kMainSetup);
  bool ended = waitPaneEnds(kNoCli);
  check(ended && paneText() == kNoCli, "missing qorin.exe: one failure text", shown(paneText()));
  check(contains(logText(), " " + kNoCli), "log holds the failure line");
  MoveFileW(hidden.c_str(), cli.c_str());
}

void checkTwoTasks() {
  scenario("slow");
  click(ids::kMainSetup);
  click(ids::kMainToken);  // starts the registration task beside the first one
  bool ended = waitFor([&] { return count(paneText(), kDone) == 2; }, 20000);
  const std::string text = paneText();
  check(ended && contains(text, "[提示] 任务 preset base --yes\r\n") &&
            contains(text, "[提示] 任务 register glm\r\n"),
        "two tasks at once: both outputs and two end texts", shown(text));
  check(endsWith(text, kDone), "an end text comes last", shown(text));
}

void checkBurst() {
  scenario("burst");
  DeleteFileW((work + L"\\last-line.txt").c_str());
  constexpr int kLines = 100000;
  size_t expected = 0;  // UTF-16 units of the final pane
  for (int i = 1; i <= kLines; ++i)
    expected += wide("[提示] 第 " + std::to_string(i) + " 行\r\n").size();
  expected += wide(kDone).size();
  click(ids::kMainSetup);
  DWORD slowest = 0;
  int unanswered = 0;
  uint64_t seen = 0;
  const ULONGLONG end = GetTickCount64() + 180000;
  while (GetTickCount64() < end) {
    ULONGLONG before = GetTickCount64();
    LRESULT len = send(pane(), WM_GETTEXTLENGTH, 0, 0, kLoadedLimit);
    DWORD took = static_cast<DWORD>(GetTickCount64() - before);
    if (took > slowest) slowest = took;
    if (len < 0) ++unanswered;
    if (len >= static_cast<LRESULT>(expected)) {
      FILETIME ft;
      GetSystemTimePreciseAsFileTime(&ft);
      seen = (uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
      break;
    }
    Sleep(10);
  }
  const std::string text = paneText();
  check(seen != 0 && endsWith(text, "[提示] 第 100000 行\r\n" + kDone) &&
            count(text, "\r\n") == kLines + 1,
        "burst: every line and the end text reach the pane",
        shown(text.substr(text.size() > 200 ? text.size() - 200 : 0)));
  const std::string last = readFile(work + L"\\last-line.txt");
  if (seen && !last.empty()) {
    const double ms = (static_cast<double>(seen) - std::stod(last)) / 10000.0;
    char line[200];
    snprintf(line, sizeof line,
             "burst figure: %d lines, child's last line to the end text in the pane: %.0f ms; "
             "slowest pane answer while draining: %lu ms",
             kLines, ms, static_cast<unsigned long>(slowest));
    report(true, line);
  }
  // How fast it answers is the benchmark's figure; here only that it does.
  check(unanswered == 0, "window keeps answering during the burst",
        std::to_string(unanswered) + " questions unanswered within " +
            std::to_string(kLoadedLimit / 1000) + " s");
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
  check(WaitForSingleObject(guiProcess, 0) == WAIT_TIMEOUT && IsWindow(mainWnd),
        "program keeps running after close");
  bool balloon = waitFor([&] { return visibleBalloons() > before; }, 3000);
  check(balloon, "first close shows the balloon");
  screenshot("balloon");
  PostMessageW(mainWnd, msgTrayIcon, 1, WM_LBUTTONUP);
  check(waitFor([&] { return IsWindowVisible(mainWnd); }, 5000),
        "tray click shows the window again");
  // Let the first balloon go before closing again.
  waitFor([&] { return visibleBalloons() <= before; }, kLoadedLimit);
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

std::string answerMessageBox(const std::string& caption, int button);

void checkTrayQuit() {
  scenario("linger");
  DeleteFileW((work + L"\\started.txt").c_str());
  DeleteFileW((work + L"\\finished.txt").c_str());
  click(ids::kMainSetup);
  check(waitFor([&] { return exists(work + L"\\started.txt"); }, kLoadedLimit),
        "lingering child started");
  HWND menu = openTrayMenu();
  check(menu != nullptr, "tray menu opens while a task runs");
  screenshot("tray-menu");
  // From no selection, Up selects the last item, "退出".
  PostMessageW(menu, WM_KEYDOWN, VK_UP, 0);
  PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
  // A task runs: the program asks first; 否 leaves the task to go on alone.
  const std::string question = answerMessageBox("退出", IDNO);
  check(contains(question, "有任务正在运行") &&
            contains(question, "否：退出，任务在后台继续运行到结束"),
        "退出 while a task runs asks whether to stop it", question);
  bool ended = WaitForSingleObject(guiProcess, kLoadedLimit) == WAIT_OBJECT_0;
  DWORD code = 99;
  GetExitCodeProcess(guiProcess, &code);
  check(ended && code == 0, "退出 ends the program with status 0", std::to_string(code));
  check(!exists(work + L"\\finished.txt"), "the child was still running when the program ended");
  check(waitFor([&] { return exists(work + L"\\finished.txt"); }, kLoadedLimit),
        "the child goes on alone to its end");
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
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    texts += windowText(c) + "\n";
  return texts;
}

// A message box of the program: its texts, then closed with `button`.
std::string answerMessageBox(const std::string& caption, int button) {
  HWND box = nullptr;
  if (!waitFor([&] { return (box = findVisible(L"#32770", caption)) != nullptr; }, 5000))
    return "<no message box>";
  std::string texts = allChildTexts(box);
  PostMessageW(box, WM_COMMAND, button, 0);
  waitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); }, 5000);
  return texts;
}

std::string dismissMessageBox(const std::string& caption) {
  return answerMessageBox(caption, IDOK);
}

// The ids the "tree" scenario's three programs noted, by role.
std::map<std::string, DWORD> treePids() {
  std::map<std::string, DWORD> pids;
  std::istringstream in(readFile(work + L"\\tree-pids.txt"));
  std::string role;
  DWORD pid = 0;
  while (in >> role >> pid) pids[role] = pid;
  return pids;
}

bool running(DWORD pid) {
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!h) return false;
  const bool alive = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
  CloseHandle(h);
  return alive;
}

void clickIn(HWND window, int id);

// A task whose installer started a program of its own: 取消 and Esc ask
// first, 否 changes nothing, 是 ends all three and the pane says so; the
// next task runs as usual.
void checkCancelTask() {
  scenario("tree");
  DeleteFileW((work + L"\\tree-pids.txt").c_str());
  click(ids::kMainSetup);
  const bool started = waitFor([&] { return treePids().size() == 3; }, kLoadedLimit);
  if (!check(started, "the task, its installer and the installer's child started",
             readFile(work + L"\\tree-pids.txt")))
    return;
  HWND cancel = GetDlgItem(mainWnd, IDCANCEL);
  check(cancel && IsWindowVisible(cancel) && windowText(cancel) == "取消",
        "取消 shows while the task runs");
  screenshot("cancel-button");
  // Esc in the pane goes through the dialog manager to 取消.
  PostMessageW(pane(), WM_KEYDOWN, VK_ESCAPE, 0);
  const std::string question = answerMessageBox("取消任务", IDNO);
  check(contains(question, "确定要取消正在运行的任务吗") && contains(question, "只装了一部分"),
        "Esc asks and says what stopping an installer means", question);
  auto pids = treePids();
  Sleep(500);
  check(running(pids["task"]) && running(pids["tree-installer"]) && running(pids["tree-helper"]),
        "否 stops nothing");
  clickIn(mainWnd, IDCANCEL);
  answerMessageBox("取消任务", IDYES);
  check(waitPaneEnds(kCancelled), "the pane ends with the cancel line", shown(paneText()));
  check(waitFor(
            [&] {
              return !running(pids["task"]) && !running(pids["tree-installer"]) &&
                     !running(pids["tree-helper"]);
            },
            kLoadedLimit),
        "是 ends the task, its installer and the installer's child");
  check(waitFor([&] { return !IsWindowVisible(cancel); }, 5000), "取消 hides when no task runs");
  check(contains(logText(), "用户取消了任务，已结束 qorin preset base --yes 及其启动的全部程序"),
        "the log records the cancellation");
  scenario("setup");
  click(ids::kMainSetup);
  check(waitPaneEnds(kDone) && contains(paneText(), "[正常] 中文输出：你好，世界"),
        "the next task runs normally", shown(paneText()));
}

void setEditText(HWND edit, const std::string& text) {
  std::wstring w = wide(text);
  send(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(w.c_str()));
}

void clickIn(HWND window, int id) {
  PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
}

bool waitCalls(const std::string& want, DWORD timeoutMs = kLoadedLimit) {
  return waitFor([&] { return readFile(work + L"\\calls.txt") == want; }, timeoutMs);
}

struct TokenDialog {
  HWND dialog = nullptr;
  size_t doneAtOpen = 0;  // end texts in the pane before the dialog opened
  HWND url() const { return FindWindowExW(dialog, nullptr, L"Edit", nullptr); }
  HWND token() const { return FindWindowExW(dialog, url(), L"Edit", nullptr); }
  bool checked(int id) const {
    return send(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
  }
  bool enabled(int id) const { return IsWindowEnabled(GetDlgItem(dialog, id)); }
  void choose(int id) const { send(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }
};

TokenDialog openTokenDialog() {
  TokenDialog t;
  t.doneAtOpen = count(paneText(), kDone);
  click(ids::kMainToken);
  waitFor([&] { return (t.dialog = findVisible(L"VelkTokenDialog")) != nullptr; }, 5000);
  return t;
}

// Submits the dialog and waits for the token task (the second call after the
// register task of button 2) and the connection check after it to end.
void submitAndWait(const TokenDialog& t, const std::string& wantCalls, const std::string& what) {
  clickIn(t.dialog, ids::kTokenOK);
  bool hidden = waitFor([&] { return !IsWindowVisible(t.dialog); }, 5000);
  // Three end texts: the register task of the opening, the token task and
  // the check.
  bool ended = waitFor(
      [&] {
        return count(paneText(), kDone) >= t.doneAtOpen + 3 &&
               readFile(work + L"\\calls.txt") == wantCalls;
      },
      kLoadedLimit);
  check(hidden && ended, what + ": dialog hides, the token task and then the check run",
        shown(readFile(work + L"\\calls.txt")) + " / " + shown(paneText()));
}

void checkTokenDialog() {
  const std::vector<std::string> secrets = {"sk-glm-秘密-001", "sk-relay-秘密-002",
                                            "sk-openai-秘密-003"};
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
  check(r.right - r.left == ids::tokenLayout().rect.width &&
            r.bottom - r.top == ids::tokenLayout().rect.height,
        "token dialog size");
  check(t.checked(ids::kRadioGLM) && !t.checked(ids::kRadioKimi) && !t.checked(ids::kRadioOther),
        "GLM preselected");
  check(windowText(t.url()) == kGLMEndpoint && !IsWindowEnabled(t.url()),
        "GLM endpoint shown, field disabled", windowText(t.url()));
  check(t.enabled(ids::kTokenTokenPage) && t.enabled(ids::kTokenSignupPage),
        "both page buttons enabled for GLM");
  check((GetWindowLongPtrW(t.token(), GWL_STYLE) & ES_PASSWORD) != 0, "token field masks its text");
  std::string help;
  for (HWND c = GetWindow(t.dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (windowText(c).starts_with("获取步骤：\r\n")) help = windowText(c);
  }
  check(help.size() > std::string("获取步骤：\r\n").size(), "help text names the steps",
        shown(help));
  // GLM, token with blanks around it; the picture shows it masked.
  setEditText(t.token(), "  \t" + secrets[0] + "  ");
  screenshot("token-dialog");
  scenario("stdin");
  submitAndWait(t, "token glm\ncheck claude\n", "GLM");
  check(contains(paneText(), "正在配置 GLM（智谱） Token……\r\n"),
        "pane names the provider being configured", shown(paneText()));
  {
    // The check starts after the token task's end text and ends with its result line.
    const std::string pane = paneText();
    const size_t checking = pane.find("[检查] 正在测试 测试服务 的连接……\r\n");
    const size_t result =
        pane.find("[正常] 连接成功：测试服务 的模型 claude-model 已回复（耗时 0.1 秒）\r\n");
    check(checking != std::string::npos && result != std::string::npos && checking < result &&
              pane.rfind(std::string(kDone), checking) != std::string::npos,
          "after 确定 the pane shows the connection check's result line", shown(pane));
  }

  // A relay: the address is required and passed as an argument.
  scenario("stdin");
  t = openTokenDialog();
  waitCalls("register glm\n");
  t.choose(ids::kRadioOther);
  check(t.checked(ids::kRadioOther) && !t.checked(ids::kRadioGLM), "relay radio checked alone");
  check(windowText(t.url()).empty() && IsWindowEnabled(t.url()),
        "relay: address field empty and enabled", windowText(t.url()));
  check(!t.enabled(ids::kTokenTokenPage) && !t.enabled(ids::kTokenSignupPage),
        "relay: both page buttons disabled");
  setEditText(t.token(), secrets[1]);
  clickIn(t.dialog, ids::kTokenOK);
  std::string box = dismissMessageBox("配置 TOKEN");
  check(contains(box, "请先填写中转站的接口地址。"), "relay without an address: warning",
        shown(box));
  check(IsWindowVisible(t.dialog) && readFile(work + L"\\calls.txt") == "register glm\n",
        "relay without an address: nothing runs, the dialog stays");
  t.choose(ids::kRadioGLM);  // choosing GLM again fills and disables the field
  check(windowText(t.url()) == kGLMEndpoint && !IsWindowEnabled(t.url()),
        "GLM again: endpoint back, disabled");
  t.choose(ids::kRadioOther);
  setEditText(t.url(), "  https://relay.example.com/v1 ");
  submitAndWait(t,
                "register glm\ntoken other --base-url https://relay.example.com/v1\ncheck claude\n",
                "relay");

  // Codex official: no address, token required.
  scenario("stdin");
  t = openTokenDialog();
  waitCalls("register glm\n");
  check(t.checked(ids::kRadioGLM) && windowText(t.token()).empty(),
        "reopened dialog is reset to the featured provider");
  t.choose(ids::kRadioOpenAI);
  check(windowText(t.url()) == "无需接口地址（Codex 官方登录）" && !IsWindowEnabled(t.url()),
        "Codex: no-address text in the disabled field", windowText(t.url()));
  setEditText(t.token(), "   ");
  clickIn(t.dialog, ids::kTokenOK);
  box = dismissMessageBox("配置 TOKEN");
  check(contains(box, "请先粘贴 API Token。"), "blank token: warning", shown(box));
  setEditText(t.token(), " " + secrets[2] + "\t");
  submitAndWait(t, "register glm\ntoken openai\ncheck codex\n", "Codex");

  // The child got each token, trimmed, on its standard input and nowhere else.
  const std::string stdinText = readFile(work + L"\\stdin.txt");
  check(stdinText == secrets[0] + "\n" + secrets[1] + "\n" + secrets[2] + "\n",
        "tokens reach the child's standard input trimmed, each with a line feed", shown(stdinText));
  const std::string log = logText(), pane = paneText();
  std::string everyCall;
  for (const wchar_t* f : {L"\\calls.txt", L"\\args.txt", L"\\projects-calls.txt"})
    everyCall += readFile(work + f);
  // Every file of the program's data folder (logs, device, cache) as well.
  std::string dataFiles;
  std::function<void(const std::wstring&)> collect = [&](const std::wstring& dir) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
      const std::wstring name = fd.cFileName;
      if (name == L"." || name == L"..") continue;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        collect(dir + L"\\" + name);
      else
        dataFiles += readFile(dir + L"\\" + name);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
  };
  wchar_t home[MAX_PATH] = {};
  GetEnvironmentVariableW(L"USERPROFILE", home, MAX_PATH);
  collect(std::wstring(home) + L"\\.qorin");
  for (const auto& s : secrets) {
    check(!contains(log, s) && !contains(pane, s) && !contains(everyCall, s) &&
              !contains(dataFiles, s),
          "token " + s + " is in no log, pane, command line or data file");
  }

  // Cancel and the close button only hide.
  scenario("none");
  t = openTokenDialog();
  clickIn(t.dialog, ids::kTokenCancel);
  check(waitFor([&] { return !IsWindowVisible(t.dialog); }, 5000), "取消 hides the dialog");
  t = openTokenDialog();
  PostMessageW(t.dialog, WM_CLOSE, 0, 0);
  check(waitFor([&] { return !IsWindowVisible(t.dialog); }, 5000) && IsWindow(t.dialog),
        "close button hides the dialog without destroying it");
  check(countWindows(L"VelkTokenDialog") == 1, "the dialog is created once");
  // Both openings ran a register task; let them end before the next check.
  waitFor([&] { return count(paneText(), kDone) >= t.doneAtOpen + 1; }, kLoadedLimit);
}

// The relay's address field is checked before anything runs: a token pasted
// there by mistake reaches no command line, log or pane. A token longer than
// any fixed buffer reaches the child whole.
void checkTokenDialogAddressAndLongToken() {
  const std::string misplaced = "sk-misplaced-秘密-004";
  scenario("stdin");
  DeleteFileW((work + L"\\stdin.txt").c_str());
  TokenDialog t = openTokenDialog();
  if (!check(t.dialog != nullptr, "address check: token dialog opens")) return;
  waitCalls("register glm\n");
  t.choose(ids::kRadioOther);
  setEditText(t.token(), "sk-relay-token");
  for (const std::string& address :
       {misplaced, std::string("relay.example.com/api"), std::string("ftp://relay.example.com"),
        std::string("https://")}) {
    setEditText(t.url(), address);
    clickIn(t.dialog, ids::kTokenOK);
    const std::string box = dismissMessageBox("配置 TOKEN");
    check(contains(box, "接口地址无效：") && !contains(box, misplaced),
          "address " + address + ": warning", shown(box));
    check(IsWindowVisible(t.dialog) && readFile(work + L"\\calls.txt") == "register glm\n",
          "address " + address + ": nothing runs, the dialog stays",
          shown(readFile(work + L"\\calls.txt")));
  }
  const std::string log = logText(), pane = paneText();
  check(!contains(log, misplaced) && !contains(pane, misplaced),
        "a token in the address field is in no log or pane");

  std::string longToken = "sk-long-";
  while (longToken.size() < 5000) longToken += "0123456789abcdef";
  setEditText(t.url(), "https://relay.example.com/api/anthropic");
  setEditText(t.token(), longToken);
  submitAndWait(t,
                "register glm\ntoken other --base-url "
                "https://relay.example.com/api/anthropic\ncheck claude\n",
                "long token");
  const std::string got = readFile(work + L"\\stdin.txt");
  check(got == longToken + "\n", "a 5,000-character token reaches the child whole",
        std::to_string(got.size()) + " bytes");
}

std::string clipboardText() {
  std::string text = "<no text>";
  if (!OpenClipboard(nullptr)) return "<clipboard busy>";
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* w = static_cast<const wchar_t*>(GlobalLock(h))) {
      text = narrow(w);
      GlobalUnlock(h);
    }
  }
  CloseClipboard();
  return text;
}

// 复制诊断信息 shows the console program's report before anything is copied;
// 复制 puts exactly that text on the clipboard.
void checkReportWindow(HWND adv) {
  const std::string before = readFile(work + L"\\calls.txt");
  clickIn(adv, ids::kAdvancedReport);
  HWND win = nullptr;
  if (!check(waitFor([&] { return (win = findVisible(L"VelkReportWindow")) != nullptr; }, 5000),
             "复制诊断信息 opens the report window"))
    return;
  HWND box = GetDlgItem(win, ids::kReportText);
  const std::string want =
      "Quillmoor 诊断信息\r\n"
      "== 程序 ==\r\n"
      "版本：0.1.0\r\n"
      "Token 变量：ANTHROPIC_AUTH_TOKEN（长度 49）\r\n";
  check(waitFor([&] { return windowText(box) == want; }, kLoadedLimit),
        "the report is shown in the box", shown(windowText(box)));
  check((GetWindowLongW(box, GWL_STYLE) & ES_READONLY) != 0, "the box is read-only");
  screenshot("report-window");
  OpenClipboard(nullptr);
  EmptyClipboard();
  CloseClipboard();
  clickIn(win, ids::kReportCopy);
  check(waitFor([&] { return clipboardText() == want; }, 5000),
        "复制 puts the same text on the clipboard", shown(clipboardText()));
  check(readFile(work + L"\\calls.txt") == before, "the report is no task of the pane");
  PostMessageW(win, WM_CLOSE, 0, 0);
  waitFor([&] { return !IsWindowVisible(win); }, 5000);
}

void checkAdvancedWindow() {
  click(ids::kMainAdvanced);
  HWND adv = nullptr;
  if (!check(waitFor([&] { return (adv = findVisible(L"VelkAdvancedWindow")) != nullptr; }, 5000),
             "button 4 opens the advanced window")) {
    return;
  }
  check(windowText(adv) == "高级模式 - Quillmoor", "advanced window title", windowText(adv));
  size_t controls = 0;
  for (HWND c = GetWindow(adv, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) ++controls;
  const size_t want = ids::advancedLayout().controls.size();
  check(controls == want, "advanced window has its " + std::to_string(want) + " controls",
        std::to_string(controls));
  check(windowText(GetDlgItem(adv, ids::kAdvancedDocs)) == "打开需求文档（md）",
        "docs button text");
  check(windowText(GetDlgItem(adv, ids::kAdvancedCheckClaude)) == "测试连接 Claude" &&
            windowText(GetDlgItem(adv, ids::kAdvancedCheckCodex)) == "测试连接 Codex",
        "connection check buttons", windowText(GetDlgItem(adv, ids::kAdvancedCheckClaude)));
  screenshot("advanced-window");

  scenario("setup");
  clickIn(adv, ids::kAdvancedPresetWeb);
  bool ended = waitPaneEnds(kDone);
  check(ended && readFile(work + L"\\calls.txt") == "preset web --yes\n" &&
            paneText().starts_with("[一键安装]"),
        "网站开发环境 clears the pane and runs the web preset", shown(paneText()));

  scenario("fail");
  clickIn(adv, ids::kAdvancedDoctor);
  ended = waitPaneEnds(kUnfinished);
  check(ended && readFile(work + L"\\calls.txt") == "doctor\n" && paneHasBothLines(),
        "环境诊断 clears the pane and runs doctor", shown(paneText()));

  // The connection checks report into the pane like every task.
  scenario("none");
  clickIn(adv, ids::kAdvancedCheckCodex);
  ended = waitFor([&] { return contains(paneText(), "测试服务 的模型 codex-model 已回复"); },
                  kLoadedLimit);
  check(ended && readFile(work + L"\\calls.txt") == "check codex\n",
        "测试连接 Codex runs the check and shows its result", shown(paneText()));
  waitPaneEnds(kDone);

  // No Codex project yet: the folder picker, never the program's own folder.
  scenario("args");
  clickIn(adv, ids::kAdvancedLaunchCodex);
  HWND codexPicker = nullptr;
  check(waitFor([&] { return (codexPicker = findVisible(L"#32770")) != nullptr; }, kLoadedLimit),
        "启动 Codex without a Codex project shows the folder picker");
  if (codexPicker) PostMessageW(codexPicker, WM_COMMAND, IDCANCEL, 0);
  waitFor([&] { return findVisible(L"#32770") == nullptr; }, 5000);
  Sleep(800);
  check(!exists(work + L"\\calls.txt") && !exists(work + L"\\args.txt"),
        "cancelled picker launches nothing");

  // The folder picker comes first; cancelling it runs nothing.
  scenario("args");
  const std::string before = paneText();
  clickIn(adv, ids::kAdvancedDocs);
  HWND picker = nullptr;
  bool shownPicker =
      waitFor([&] { return (picker = findVisible(L"#32770")) != nullptr; }, kLoadedLimit);
  check(shownPicker, "需求文档 shows the folder picker");
  if (picker) PostMessageW(picker, WM_COMMAND, IDCANCEL, 0);
  waitFor([&] { return findVisible(L"#32770") == nullptr; }, 5000);
  Sleep(800);
  check(!exists(work + L"\\calls.txt") && paneText() == before,
        "cancelled picker runs nothing, pane unchanged");

  checkReportWindow(adv);

  click(ids::kMainAdvanced);  // a second press only brings it to the front
  Sleep(300);
  check(countWindows(L"VelkAdvancedWindow") == 1 && IsWindowVisible(adv),
        "second press reuses the window");
  PostMessageW(adv, WM_CLOSE, 0, 0);
  check(waitFor([&] { return !IsWindowVisible(adv); }, 5000) && IsWindow(adv),
        "closing only hides it");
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
  writeFile(claudeSettings(),
            given ? "{\"model\": \"opus\", \"skipDangerousModePermissionPrompt\": true}\n"
                  : "{\"model\": \"opus\"}\n");
}

const std::string kConsentTitle = "Claude Code 免确认模式";

HWND waitConsentBox() {
  HWND box = nullptr;
  waitFor([&] { return (box = findVisible(L"#32770", kConsentTitle)) != nullptr; }, kLoadedLimit);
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
  return waitFor([&] { return readFile(work + L"\\args.txt") == args; }, kLoadedLimit);
}

HWND list() { return GetDlgItem(mainWnd, ids::kMainProjectList); }

std::string listItem(int i) {
  LRESULT len = send(list(), LB_GETTEXTLEN, i, 0);
  if (len < 0) return "<none>";
  // LB_GETTEXT takes no size, and the list may be reloaded with longer
  // paths between the two calls: room for any path.
  std::wstring buf(std::max<size_t>(static_cast<size_t>(len) + 1, 32768), L'\0');
  LRESULT got = send(list(), LB_GETTEXT, i, reinterpret_cast<LPARAM>(buf.data()));
  buf.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return narrow(buf);
}

void doubleClickRow(int i) {
  send(list(), LB_SETCURSEL, i, 0);
  PostMessageW(mainWnd, WM_COMMAND, MAKEWPARAM(ids::kMainProjectList, LBN_DBLCLK),
               reinterpret_cast<LPARAM>(list()));
}

const std::string kChinesePath = "C:\\用户项目\\我的 网站";

void checkProjectsList() {
  setBypassConsent(true);  // the consent box has its own checks below
  // An empty list: a double-click does nothing.
  scenario("args");
  doubleClickRow(0);
  Sleep(800);
  check(!exists(work + L"\\calls.txt"), "double-click on the empty list runs nothing");

  writeFile(work + L"\\projects.txt",
            kChinesePath + "\tcodex\n" + kChinesePath + "\tclaude\nD:\\旧项目\n");
  scenario("setup");
  click(ids::kMainSetup);  // the end of a task refreshes the list
  bool filled = waitFor([&] { return send(list(), LB_GETCOUNT, 0, 0) == 3; }, kLoadedLimit);
  check(filled && listItem(0) == kChinesePath && listItem(1) == kChinesePath &&
            listItem(2) == "D:\\旧项目",
        "list filled from the projects output", listItem(0) + " / " + listItem(2));
  send(list(), LB_SETCURSEL, 1, 0);
  screenshot("projects-list");

  scenario("args");
  DeleteFileW((work + L"\\args.txt").c_str());
  DeleteFileW((work + L"\\projects-calls.txt").c_str());
  doubleClickRow(0);
  bool launched = waitFor([&] { return exists(work + L"\\args.txt"); }, kLoadedLimit);
  check(
      launched && readFile(work + L"\\args.txt") == "launch|codex|--project|" + kChinesePath + "\n",
      "double-click launches the row's agent with the path as one argument",
      readFile(work + L"\\args.txt"));
  check(readFile(work + L"\\projects-calls.txt")
            .starts_with("projects|add|" + kChinesePath + "|codex\nprojects\n"),
        "the row is recorded, then the list reloaded",
        shown(readFile(work + L"\\projects-calls.txt")));
  check(contains(paneText(), "项目目录：" + kChinesePath + "（codex）\r\n"),
        "pane names the project and agent", shown(paneText()));

  DeleteFileW((work + L"\\args.txt").c_str());
  doubleClickRow(2);  // no tool in the output: Claude Code
  waitFor([&] { return exists(work + L"\\args.txt"); }, kLoadedLimit);
  check(readFile(work + L"\\args.txt") == "launch|claude|--project|D:\\旧项目\n",
        "a row without a tool launches claude", readFile(work + L"\\args.txt"));

  // Button 3: the picked folder is recorded and opened with Claude Code.
  const std::wstring folder = work + L"\\新 项目";
  CreateDirectoryW(folder.c_str(), nullptr);
  DeleteFileW((work + L"\\args.txt").c_str());
  click(ids::kMainOpenProject);
  HWND picker = nullptr;
  if (check(waitFor([&] { return (picker = findVisible(L"#32770")) != nullptr; }, kLoadedLimit),
            "button 3 shows the folder picker")) {
    HWND edit = GetDlgItem(picker, 1152);
    setEditText(edit, narrow(folder));
    send(GetDlgItem(picker, IDOK), BM_CLICK, 0, 0);
    waitFor([&] { return exists(work + L"\\args.txt"); }, kLoadedLimit);
    check(readFile(work + L"\\args.txt") == "launch|claude|--project|" + narrow(folder) + "\n",
          "picked folder opens in claude", readFile(work + L"\\args.txt"));
    check(waitFor([&] { return listItem(0) == narrow(folder); }, 5000),
          "picked folder is the list's first row", listItem(0));
  }
}

void checkLaunchEntriesAndConsent() {
  // The list as the projects checks left it: the newest Claude project is
  // the folder picked with button 3, the newest Codex one the Chinese path.
  const std::string recentClaude = narrow(work + L"\\新 项目");
  // Later checks and phases start with the list as it is now.
  const std::string recorded = readFile(work + L"\\projects.txt");
  setBypassConsent(false);

  resetLaunchRecords();
  chooseTrayItem(3);  // 启动 Claude
  HWND box = waitConsentBox();
  if (check(box != nullptr, "the first Claude Code launch asks for consent in Chinese")) {
    const std::string texts = allChildTexts(box);
    check(contains(texts, "免确认模式") && contains(texts, "不再逐项询问") &&
              contains(texts, "只对你信任的项目"),
          "the box explains the mode", shown(texts));
    check(windowText(GetDlgItem(box, IDOK)) == "继续" &&
              windowText(GetDlgItem(box, IDCANCEL)) == "取消",
          "its buttons are 继续 and 取消", windowText(GetDlgItem(box, IDOK)));
    screenshot("consent-box");
    PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
    waitFor([&] { return findVisible(L"#32770", kConsentTitle) == nullptr; }, 5000);
  }
  Sleep(800);
  // Reading the list to find the newest project is no record.
  check(!exists(work + L"\\args.txt") &&
            !contains(readFile(work + L"\\projects-calls.txt"), "projects|add|"),
        "取消 starts and records nothing", shown(readFile(work + L"\\projects-calls.txt")));
  check(!contains(readFile(claudeSettings()), "skipDangerousModePermissionPrompt"),
        "取消 records no consent", readFile(claudeSettings()));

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
  check(launchedWith("launch|claude|--project|" + recentClaude + "\n"),
        "once agreed, no second question", readFile(work + L"\\args.txt"));
  check(findVisible(L"#32770", kConsentTitle) == nullptr, "no consent box the second time");

  resetLaunchRecords();
  chooseTrayItem(4);  // 启动 Codex
  check(launchedWith("launch|codex|--project|" + kChinesePath + "\n"),
        "启动 Codex opens the most recent Codex project", readFile(work + L"\\args.txt"));

  // The program's own folder picked by hand still opens, but is no project.
  resetLaunchRecords();
  click(ids::kMainOpenProject);
  HWND picker = nullptr;
  if (check(waitFor([&] { return (picker = findVisible(L"#32770")) != nullptr; }, kLoadedLimit),
            "button 3 picker")) {
    setEditText(GetDlgItem(picker, 1152), narrow(work));
    send(GetDlgItem(picker, IDOK), BM_CLICK, 0, 0);
    check(launchedWith("launch|claude|--project|" + narrow(work) + "\n"),
          "the program folder opens when picked", readFile(work + L"\\args.txt"));
    check(!contains(readFile(work + L"\\projects-calls.txt"), "projects|add|"),
          "the program's own folder is not recorded",
          shown(readFile(work + L"\\projects-calls.txt")));
  }

  // No recent project at all: the tray item asks for a folder.
  DeleteFileW((work + L"\\projects.txt").c_str());
  resetLaunchRecords();
  chooseTrayItem(3);
  picker = nullptr;
  check(waitFor([&] { return (picker = findVisible(L"#32770")) != nullptr; }, kLoadedLimit),
        "启动 Claude without a recent project shows the folder picker");
  if (picker) PostMessageW(picker, WM_COMMAND, IDCANCEL, 0);
  waitFor([&] { return findVisible(L"#32770") == nullptr; }, 5000);
  Sleep(800);
  check(!exists(work + L"\\args.txt"), "cancelled picker launches nothing");
  writeFile(work + L"\\projects.txt", recorded);
}

// For the package tests: the installed program, pointed at a backend that
// offers a package with a wrong digest or signature, tells the user it skips
// the update. The program is left running; the caller checks it stays.
void checkUpdateSkipped() {
  bool skipped = waitFor([&] { return contains(paneText(), "，本次跳过升级。\r\n"); }, 60000);
  check(skipped && contains(paneText(), "[提示] 发现新版本 v0.2.0，正在后台下载……\r\n"),
        "the pane shows the new version found, then the skip notice", shown(paneText()));
  CloseHandle(guiProcess);
  guiProcess = nullptr;
}

void checkBackendPhase() {
  // The background sync has finished once the update check has reported.
  bool synced = waitFor(
      [&] { return contains(paneText(), "[提示] 新版本下载失败，本次跳过升级。\r\n"); }, 60000);
  check(synced && contains(paneText(), "[提示] 发现新版本 v0.2.0，正在后台下载……\r\n"),
        "update with a wrong digest: found, then the skip notice", shown(paneText()));
  const std::string log = logText();
  check(contains(log, " [升级] 检查更新：POST http://127.0.0.1:") &&
            contains(log, " [升级] 新版本安装包下载失败，本次不升级："),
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
  check(t.dialog && t.checked(ids::kRadioKimi) && !t.checked(ids::kRadioGLM),
        "featured kimi is preselected");
  check(waitCalls("register kimi\n"), "button 2 opens kimi's sign-up page",
        readFile(work + L"\\calls.txt"));
  clickIn(t.dialog, ids::kTokenCancel);
  waitFor([&] { return count(paneText(), kDone) >= 1; }, kLoadedLimit);
  PostMessageW(mainWnd, WM_APP + 3, 0, 0);
  check(WaitForSingleObject(guiProcess, kLoadedLimit) == WAIT_OBJECT_0, "msgQuit ends the program");
}

void checkUpdatePhase() {
  bool done = waitFor(
      [&] { return contains(paneText(), "[提示] 新版本下载完成，即将自动安装并重启。\r\n"); },
      60000);
  check(done, "verified update: download-done notice", shown(paneText()));
  const ULONGLONG noticeAt = GetTickCount64();
  bool ended = WaitForSingleObject(guiProcess, kLoadedLimit) == WAIT_OBJECT_0;
  const ULONGLONG waited = GetTickCount64() - noticeAt;
  DWORD code = 99;
  GetExitCodeProcess(guiProcess, &code);
  check(ended && code == 0 && waited >= 1500,
        "the program ends about 2 seconds after starting the installer",
        std::to_string(waited) + " ms, exit " + std::to_string(code));
  wchar_t temp[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, temp);
  std::wstring tempDir(temp);
  while (!tempDir.empty() && tempDir.back() == L'\\') tempDir.pop_back();
  const std::wstring package = tempDir + L"\\qorin-0.2.0.msi";
  const std::string calls = readFile(work + L"\\msibin\\msiexec-calls.txt");
  check(calls == "/i|" + narrow(package) + "|/qb|/norestart\n",
        "msiexec started with the verified package", shown(calls));
  check(readFile(package) == readFile(work + L"\\files\\qorin-0.2.0.msi") &&
            !readFile(package).empty(),
        "the package in the temporary folder is the served one");
  DeleteFileW(package.c_str());
}

// ---- Display scale, keyboard and what a real walk showed ----

int at(int value, UINT dpi) { return MulDiv(value, static_cast<int>(dpi), 96); }
bool withinOne(long got, int want) { return got >= want - 1 && got <= want + 1; }
std::string rectText(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " +
         std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}

// The driver itself must be DPI aware, or Wine hands it scaled-down
// coordinates of the program's windows.
void becomeDpiAware() {
  using SetContextFn = BOOL(WINAPI*)(HANDLE);
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  auto setContext = reinterpret_cast<SetContextFn>(
      reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
  if (!setContext || !setContext(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4))))
    SetProcessDPIAware();
}

UINT systemDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return static_cast<UINT>(dpi);
}

std::vector<HWND> children(HWND parent) {
  std::vector<HWND> all;
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) all.push_back(c);
  return all;
}

// Every child where the window's 96-DPI table puts it, scaled, within a
// pixel, in the table's order and with the table's text.
void checkChildRects(HWND parent, const WindowLayout& layout, UINT dpi, const std::string& where) {
  const std::vector<HWND> kids = children(parent);
  const size_t rows = layout.controls.size();
  if (!check(kids.size() == rows, where + ": " + std::to_string(rows) + " controls",
             std::to_string(kids.size())))
    return;
  std::string wrong;
  for (size_t i = 0; i < rows; ++i) {
    const ids::Control& c = layout.controls[i];
    const ids::Rect& p = c.rect;
    RECT r;
    GetWindowRect(kids[i], &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    const bool placed = withinOne(r.left, at(p.x, dpi)) && withinOne(r.top, at(p.y, dpi)) &&
                        withinOne(r.right - r.left, at(p.width, dpi)) &&
                        withinOne(r.bottom - r.top, at(p.height, dpi));
    // Rows without a text of their own (the pane, the edits, the steps the
    // dialog fills in) are not compared.
    const std::string label = ids::labelOf(c);
    const bool named = label.empty() || windowText(kids[i]) == label;
    const bool addressed = GetDlgCtrlID(kids[i]) == c.id;
    if (!placed || !named || !addressed)
      wrong += " [" + std::to_string(i) + " " + windowText(kids[i]) + " " + rectText(r) + " id " +
               std::to_string(GetDlgCtrlID(kids[i])) + "]";
  }
  check(wrong.empty(), where + ": every control at its scaled place", wrong);
}

void checkWindowSize(HWND w, const WindowLayout& layout, UINT dpi, const std::string& what) {
  const int width = layout.rect.width, height = layout.rect.height;
  RECT r;
  GetWindowRect(w, &r);
  check(withinOne(r.right - r.left, at(width, dpi)) && withinOne(r.bottom - r.top, at(height, dpi)),
        what + " size " + std::to_string(at(width, dpi)) + "x" + std::to_string(at(height, dpi)),
        rectText(r));
}

// The program's UI font at a scale, as the driver makes it itself.
HFONT expectedUIFont(UINT dpi) {
  return CreateFontW(-at(13, dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, L"Segoe UI");
}

// The pane's line pitch is its font's height: the distance between the
// first characters of its first two lines.
void checkPaneFont(UINT dpi) {
  const LRESULT second = send(pane(), EM_LINEINDEX, 1, 0);
  const LRESULT first = send(pane(), EM_POSFROMCHAR, 0, 0),
                next = send(pane(), EM_POSFROMCHAR, second, 0);
  const int pitch = static_cast<short>(HIWORD(next)) - static_cast<short>(HIWORD(first));
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = expectedUIFont(dpi);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
  check(second > 0 && pitch == tm.tmHeight,
        "pane font is the UI font at " + std::to_string(at(13, dpi)) + " pixels (line pitch " +
            std::to_string(tm.tmHeight) + ")",
        std::to_string(pitch));
  check(send(list(), LB_GETITEMHEIGHT, 0, 0) == at(30, dpi),
        "list rows " + std::to_string(at(30, dpi)) + " high",
        std::to_string(send(list(), LB_GETITEMHEIGHT, 0, 0)));
}

// Measured with the font the control reports when the system lets another
// process read it, else with the UI font at this scale.
void checkTextsFit(HWND parent, UINT dpi, const std::string& where) {
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT fallback = expectedUIFont(dpi);
  std::string clipped;
  for (HWND c : children(parent)) {
    wchar_t cls[32] = {};
    GetClassNameW(c, cls, 32);
    if (_wcsicmp(cls, L"Button") != 0 && _wcsicmp(cls, L"Static") != 0) continue;
    const std::wstring text = wide(windowText(c));
    if (text.empty()) continue;
    HFONT own = reinterpret_cast<HFONT>(send(c, WM_GETFONT, 0, 0));
    LOGFONTW lf{};
    HFONT font = own && GetObjectW(own, sizeof lf, &lf) == static_cast<int>(sizeof lf)
                     ? CreateFontIndirectW(&lf)
                     : nullptr;
    HGDIOBJ old = SelectObject(dc, font ? font : fallback);
    RECT client;
    GetClientRect(c, &client);
    const LONG_PTR style = GetWindowLongPtrW(c, GWL_STYLE);
    const LONG_PTR type = style & BS_TYPEMASK;
    int room = client.right;
    if (_wcsicmp(cls, L"Button") == 0) {
      // The radio circle and its gap, the group box's indents, a push
      // button's edges.
      if (type == BS_AUTORADIOBUTTON || type == BS_RADIOBUTTON)
        room -= at(16, dpi);
      else if (type == BS_GROUPBOX)
        room -= at(16, dpi);
      else
        room -= at(4, dpi);
    }
    RECT need{0, 0, room, 0};
    const bool multiLine = _wcsicmp(cls, L"Static") == 0 && (style & SS_EDITCONTROL);
    DrawTextW(
        dc, text.c_str(), static_cast<int>(text.size()), &need,
        DT_CALCRECT | DT_NOPREFIX | (multiLine ? DT_WORDBREAK | DT_EDITCONTROL : DT_SINGLELINE));
    const bool fits = multiLine ? need.bottom <= client.bottom
                                : need.right <= room && need.bottom <= client.bottom;
    if (!fits) {
      clipped += " [" + narrow(text).substr(0, 60) + ": needs " + std::to_string(need.right) + "x" +
                 std::to_string(need.bottom) + ", has " + std::to_string(room) + "x" +
                 std::to_string(client.bottom) + "]";
    }
    SelectObject(dc, old);
    if (font) DeleteObject(font);
  }
  DeleteObject(fallback);
  DeleteDC(dc);
  check(clipped.empty(), where + ": every text fits its control at " + std::to_string(dpi) + " DPI",
        clipped);
}

RECT screenRect(HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  return r;
}

void checkAdvancedClearOfPane(HWND adv) {
  RECT a = screenRect(adv), p = screenRect(pane()), both;
  check(!IntersectRect(&both, &a, &p), "the advanced window leaves the output pane visible",
        "advanced " + rectText(a) + ", pane " + rectText(p));
}

HWND openAdvanced() {
  click(ids::kMainAdvanced);
  HWND adv = nullptr;
  waitFor([&] { return (adv = findVisible(L"VelkAdvancedWindow")) != nullptr; }, 5000);
  return adv;
}

// Main window, token dialog and advanced window at the prefix's scale.
void checkScaledLayout(UINT dpi, const std::string& suffix) {
  check(systemDpi() == dpi, "the display scale is " + std::to_string(dpi) + " DPI",
        std::to_string(systemDpi()));
  checkWindowSize(mainWnd, ids::mainLayout(), dpi, "main window");
  checkChildRects(mainWnd, ids::mainLayout(), dpi, "main window");
  checkPaneFont(dpi);
  checkTextsFit(mainWnd, dpi, "main window");
  screenshot("main-window" + suffix);

  scenario("none");
  TokenDialog t = openTokenDialog();
  if (check(t.dialog != nullptr, "token dialog opens")) {
    checkWindowSize(t.dialog, ids::tokenLayout(), dpi, "token dialog");
    checkChildRects(t.dialog, ids::tokenLayout(), dpi, "token dialog");
    checkTextsFit(t.dialog, dpi, "token dialog");
    screenshot("token-dialog" + suffix);
    clickIn(t.dialog, ids::kTokenCancel);
    waitFor([&] { return !IsWindowVisible(t.dialog); }, 5000);
    // The opening's sign-up task ends before anything else looks at the pane.
    waitFor([&] { return count(paneText(), kDone) >= t.doneAtOpen + 1; }, kLoadedLimit);
  }
  if (HWND adv = openAdvanced(); check(adv != nullptr, "advanced window opens")) {
    checkWindowSize(adv, ids::advancedLayout(), dpi, "advanced window");
    checkChildRects(adv, ids::advancedLayout(), dpi, "advanced window");
    checkTextsFit(adv, dpi, "advanced window");
    checkAdvancedClearOfPane(adv);
    screenshot("advanced-window" + suffix);
    PostMessageW(adv, WM_CLOSE, 0, 0);
  }
}

// Real key presses through the system's input queue, to the foreground
// window, as the user makes them.
void press(WORD vk, bool shift = false) {
  std::vector<INPUT> in;
  auto add = [&](WORD k, bool up) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = k;
    i.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    in.push_back(i);
  };
  if (shift) add(VK_SHIFT, false);
  add(vk, false);
  add(vk, true);
  if (shift) add(VK_SHIFT, true);
  SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
}

HWND focusIn(HWND w) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(GetWindowThreadProcessId(w, nullptr), &info) ? info.hwndFocus : nullptr;
}

// In front, and the activation has put the focus somewhere inside it.
bool bringForward(HWND w) {
  SetForegroundWindow(w);
  return waitFor(
      [&] {
        HWND focus = focusIn(w);
        return GetForegroundWindow() == w && focus && (focus == w || IsChild(w, focus));
      },
      5000);
}

// A control's id, or for the edits without one "edit1", "edit2" in their
// window's order (the pane; the address and the token field).
std::string controlName(HWND c) {
  if (!c) return "none";
  if (const int id = GetDlgCtrlID(c); id > 0) return std::to_string(id);
  HWND parent = GetParent(c);
  HWND first = FindWindowExW(parent, nullptr, L"Edit", nullptr);
  if (c == first) return "edit1";
  if (first && c == FindWindowExW(parent, first, L"Edit", nullptr)) return "edit2";
  return "other:" + windowText(c);
}

// Presses the key and names the control that has the focus afterwards.
std::string focusAfter(HWND top, WORD vk, bool shift = false) {
  const HWND before = focusIn(top);
  press(vk, shift);
  waitFor([&] { return focusIn(top) != before; }, 2000);
  return controlName(focusIn(top));
}

std::string name(int id) { return std::to_string(id); }

// The Tab stops of a window's table in its order, named as controlName names
// the controls. 取消 of the main window shows only while a task runs.
std::vector<std::string> tabStops(const WindowLayout& layout) {
  using K = ids::ControlKind;
  std::vector<std::string> names;
  int edits = 0;
  for (const ids::Control& c : layout.controls) {
    const bool edit = c.kind == K::Edit || c.kind == K::PasswordEdit || c.kind == K::OutputPane ||
                      c.kind == K::ReportBox;
    if (edit && c.id == 0) ++edits;
    switch (c.kind) {
      case K::Button:
      case K::DefaultButton:
      case K::FirstRadio:
      case K::Edit:
      case K::PasswordEdit:
      case K::OutputPane:
      case K::ReportBox:
      case K::ProjectList:
        names.push_back(c.id ? name(c.id) : "edit" + std::to_string(edits));
        break;
      default:
        break;
    }
  }
  return names;
}

std::string joined(const std::vector<std::string>& names);

std::string tabCycle(HWND top, int presses, bool shift = false) {
  std::string seen;
  for (int i = 0; i < presses; ++i) seen += (i ? " " : "") + focusAfter(top, VK_TAB, shift);
  return seen;
}

void checkTokenKeyboard() {
  scenario("stdin");
  DeleteFileW((work + L"\\stdin.txt").c_str());
  TokenDialog t = openTokenDialog();
  if (!check(t.dialog != nullptr && bringForward(t.dialog), "token dialog opens in front")) return;
  waitCalls("register glm\n");
  check(focusIn(t.dialog) == t.token(), "the token field has the focus when the dialog opens",
        controlName(focusIn(t.dialog)));
  // The table's stops from the token field round to it again. The relay
  // address is greyed out for GLM, so Tab passes it by; the provider group
  // is its first radio's stop, GLM's.
  std::vector<std::string> stops = tabStops(ids::tokenLayout());
  std::erase(stops, "edit1");
  const auto token = std::find(stops.begin(), stops.end(), "edit2");
  std::rotate(stops.begin(), token + 1, stops.end());
  std::string order = tabCycle(t.dialog, static_cast<int>(stops.size()));
  check(order == joined(stops), "Tab order of the token dialog", order);
  check(focusAfter(t.dialog, VK_TAB, true) == name(ids::kRadioGLM),
        "Shift+Tab goes back to the checked provider");
  check(focusAfter(t.dialog, VK_DOWN) == name(ids::kRadioKimi) && t.checked(ids::kRadioKimi) &&
            !t.checked(ids::kRadioGLM),
        "Down moves to and checks the next provider");
  check(focusAfter(t.dialog, VK_UP) == name(ids::kRadioGLM) && t.checked(ids::kRadioGLM) &&
            !t.checked(ids::kRadioKimi),
        "Up goes back within the group");
  focusAfter(t.dialog, VK_DOWN);  // Kimi
  // Kimi's address is fixed and greyed out too: Tab leaves the group for the
  // token field, and Shift+Tab comes back to Kimi, not to the first button.
  check(focusAfter(t.dialog, VK_TAB) == "edit2", "Tab leaves the group for the token field");
  check(focusAfter(t.dialog, VK_TAB, true) == name(ids::kRadioKimi),
        "Shift+Tab enters the group at the checked provider");
  focusAfter(t.dialog, VK_TAB);

  setEditText(t.token(), "sk-kimi-回车-004");
  press(VK_RETURN);
  bool hidden = waitFor([&] { return !IsWindowVisible(t.dialog); }, 5000);
  bool ran = waitFor(
      [&] { return readFile(work + L"\\calls.txt") == "register glm\ntoken kimi\ncheck claude\n"; },
      kLoadedLimit);
  waitFor([&] { return count(paneText(), kDone) >= t.doneAtOpen + 3; }, kLoadedLimit);
  check(hidden && ran && readFile(work + L"\\stdin.txt") == "sk-kimi-回车-004\n",
        "Enter in the token field runs the token task as 确定 does",
        shown(readFile(work + L"\\calls.txt")));

  scenario("stdin");
  DeleteFileW((work + L"\\stdin.txt").c_str());
  t = openTokenDialog();
  bringForward(t.dialog);
  waitCalls("register glm\n");
  setEditText(t.token(), "sk-never-sent");
  press(VK_ESCAPE);
  check(waitFor([&] { return !IsWindowVisible(t.dialog); }, 5000) && IsWindow(t.dialog),
        "Esc hides the token dialog");
  waitFor([&] { return count(paneText(), kDone) >= t.doneAtOpen + 1; }, kLoadedLimit);
  Sleep(800);
  check(readFile(work + L"\\calls.txt") == "register glm\n" &&
            readFile(work + L"\\stdin.txt").empty(),
        "Esc runs nothing", shown(readFile(work + L"\\calls.txt")));
}

// True when seen walks the cycle in order from any starting point.
bool walksCycle(const std::vector<std::string>& seen, const std::vector<std::string>& cycle) {
  for (size_t start = 0; start < cycle.size(); ++start) {
    bool inOrder = true;
    for (size_t i = 0; i < seen.size(); ++i)
      inOrder = inOrder && seen[i] == cycle[(start + i) % cycle.size()];
    if (inOrder) return true;
  }
  return false;
}

std::vector<std::string> tabs(HWND top, size_t presses) {
  std::vector<std::string> seen;
  for (size_t i = 0; i < presses; ++i) seen.push_back(focusAfter(top, VK_TAB));
  return seen;
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& n : names) text += (text.empty() ? "" : " ") + n;
  return text;
}

void checkWindowKeyboard() {
  if (!check(bringForward(mainWnd), "main window in front")) return;
  // Wherever the focus starts, Tab walks the five buttons, the pane and the
  // list, and comes round again.
  const std::vector<std::string> mainCycle = tabStops(ids::mainLayout());
  const std::vector<std::string> seen = tabs(mainWnd, mainCycle.size() + 1);
  check(walksCycle(seen, mainCycle), "Tab order of the main window", joined(seen));
  const std::string back = focusAfter(mainWnd, VK_TAB, true);
  check(back == seen[seen.size() - 2], "Shift+Tab goes back one control in the main window", back);

  HWND adv = openAdvanced();
  if (!check(adv && bringForward(adv), "advanced window in front")) return;
  const std::vector<std::string> advCycle = tabStops(ids::advancedLayout());
  const std::vector<std::string> advSeen = tabs(adv, advCycle.size() + 1);
  check(walksCycle(advSeen, advCycle), "Tab order of the advanced window", joined(advSeen));
  PostMessageW(adv, WM_CLOSE, 0, 0);
  waitFor([&] { return !IsWindowVisible(adv); }, 5000);
}

// The pixels of a list row right of its badge, as the screen shows them.
std::vector<DWORD> rowPixels(int row) {
  RECT r{};
  send(list(), LB_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r));
  MapWindowPoints(list(), nullptr, reinterpret_cast<POINT*>(&r), 2);
  const int left = r.left + at(36, systemDpi()), width = r.right - left, height = r.bottom - r.top;
  if (width <= 0 || height <= 0) return {};
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(dc, bmp);
  BitBlt(dc, 0, 0, width, height, screen, left, r.top, SRCCOPY);
  SelectObject(dc, old);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  std::vector<DWORD> pixels(static_cast<size_t>(width) * height);
  GetDIBits(dc, bmp, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
  DeleteObject(bmp);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return pixels;
}

const std::string kLongFolder =
    "C:\\users\\用户名很长的同事\\Documents\\二〇二六年的工作资料\\客户项目";

// The script moves the real pointer to a point of a window's client area.
void pointAt(HWND w, POINT client) {
  static int requests = 0;
  POINT at = client;
  ClientToScreen(w, &at);
  const std::wstring base = work + L"\\pointer-" + std::to_wstring(++requests);
  writeFile(base + L".req", std::to_string(at.x) + " " + std::to_string(at.y) + "\n");
  waitFor([&] { return exists(base + L".done"); }, 20000);
}

HWND visibleTipWith(const std::string& text) {
  HWND w = nullptr;
  while ((w = FindWindowExW(nullptr, w, L"tooltips_class32", nullptr)) != nullptr) {
    if (IsWindowVisible(w) && windowText(w) == text) return w;
  }
  return nullptr;
}

// Two projects in one long folder differ only in their last name: their
// rows must still look different, and resting on a row shows its path.
void checkLongPathRows() {
  // Later phases start with the projects the earlier checks recorded.
  const std::string recorded = readFile(work + L"\\projects.txt");
  const std::string first = kLongFolder + "\\我的项目", second = kLongFolder + "\\你的项目";
  writeFile(work + L"\\projects.txt", first + "\tclaude\n" + second + "\tclaude\n");
  scenario("args");
  click(ids::kMainSetup);  // the end of a task reloads the list
  bool filled =
      waitFor([&] { return listItem(0) == first && listItem(1) == second; }, kLoadedLimit);
  if (!check(filled, "long paths listed", listItem(0))) return;
  send(list(), LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  bringForward(mainWnd);
  // Drawn once the row holds more than its background colour.
  const auto drawn = [](const std::vector<DWORD>& pixels) {
    return std::any_of(pixels.begin(), pixels.end(),
                       [&](DWORD p) { return (p ^ pixels[0]) & 0xFFFFFF; });
  };
  std::vector<DWORD> a, b;
  const bool painted =
      waitFor([&] { return drawn(a = rowPixels(0)) && drawn(b = rowPixels(1)); }, 5000);
  check(painted && a != b,
        "rows of two long paths that differ only in the last folder look different");
  screenshot("projects-long-paths");

  for (int row : {0, 1}) {
    RECT r{};
    send(list(), LB_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r));
    pointAt(list(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    const std::string& path = row == 0 ? first : second;
    check(waitFor([&] { return visibleTipWith(path) != nullptr; }, 8000),
          "resting on row " + std::to_string(row) + " shows its whole path");
  }
  screenshot("projects-tooltip");
  pointAt(mainWnd, POINT{2, 2});
  writeFile(work + L"\\projects.txt", recorded);
}

void checkLaunchLineAndFullBar() {
  const std::string recorded = readFile(work + L"\\projects.txt");
  writeFile(work + L"\\projects.txt", "D:\\项目甲\tclaude\n");
  scenario("args");
  click(ids::kMainSetup);  // a successful task that prints no percentage
  bool ended = waitPaneEnds(kDone);
  check(ended && progressPos() == 100, "a successful task without a percentage leaves the bar full",
        std::to_string(progressPos()));
  waitFor([&] { return listItem(0) == "D:\\项目甲"; }, kLoadedLimit);
  doubleClickRow(0);
  bool shownLine = waitFor(
      [&] {
        return contains(paneText(), "正在独立控制台窗口启动 claude（工作目录：D:\\项目甲）\r\n");
      },
      kLoadedLimit);
  check(shownLine, "the pane tells that the agent opens in a console window of its own",
        shown(paneText()));
  waitPaneEnds(kDone);
  writeFile(work + L"\\projects.txt", recorded);
}

// For the package tests: a program started by the update's helper shows its
// main window and, when given, a text in its pane. It is left running.
void checkShowsWindow(const std::wstring& paneNotice) {
  if (!paneNotice.empty()) {
    const std::string notice = narrow(paneNotice);
    check(waitFor([&] { return contains(paneText(), notice); }, 60000), "the pane shows " + notice,
          shown(paneText()));
  }
  CloseHandle(guiProcess);
  guiProcess = nullptr;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    fwprintf(stderr,
             L"usage: gui_driver WORKDIR main|backend|update|skipped|dpiN|window [PANE_TEXT]\n");
    return 2;
  }
  work = argv[1];
  const std::wstring phase = argv[2];
  becomeDpiAware();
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
  HANDLE find = phase == L"main" ? FindFirstFileW((logDir() + L"qorin-*.log").c_str(), &fd)
                                 : INVALID_HANDLE_VALUE;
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
    checkCancelTask();
    checkCloseHides();
    checkTrayMenuItems();
    checkTokenDialog();
    checkTokenDialogAddressAndLongToken();
    checkAdvancedWindow();
    checkProjectsList();
    checkLaunchEntriesAndConsent();
    checkLaunchLineAndFullBar();
    checkLongPathRows();
    checkTokenKeyboard();
    checkWindowKeyboard();
    checkScaledLayout(96, "-96");
    checkTrayQuit();
  } else if (phase == L"backend" && attachGui()) {
    checkBackendPhase();
  } else if (phase == L"update" && attachGui()) {
    checkUpdatePhase();
  } else if (phase == L"skipped" && attachGui()) {
    checkUpdateSkipped();
  } else if (phase.starts_with(L"dpi") && attachGui()) {
    // The same windows at a display scale the script set: "dpi144", "dpi192".
    const UINT dpi = static_cast<UINT>(_wtoi(phase.c_str() + 3));
    checkScaledLayout(dpi, "-" + std::to_string(dpi));
    PostMessageW(mainWnd, WM_APP + 3, 0, 0);
    check(WaitForSingleObject(guiProcess, kLoadedLimit) == WAIT_OBJECT_0,
          "msgQuit ends the program");
  } else if (phase == L"window" && attachGui()) {
    checkShowsWindow(argc > 3 ? argv[3] : L"");
  }
  if (guiProcess && WaitForSingleObject(guiProcess, 0) == WAIT_TIMEOUT)
    TerminateProcess(guiProcess, 1);
  char summary[100];
  snprintf(summary, sizeof summary, "gui driver: %d failed check(s)\n", failures);
  DWORD n;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), summary, static_cast<DWORD>(strlen(summary)), &n,
            nullptr);
  return failures == 0 ? 0 : 1;
}
