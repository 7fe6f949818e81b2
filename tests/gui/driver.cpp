// Drives qorin-winui.exe under Wine: attaches to it on the test desktop,
// clicks its buttons, reads its pane, progress bar
// and list box across the process boundary, and checks the day's log.
// Usage: gui_driver.exe WORKDIR   (WORKDIR holds qorin-winui.exe, already
// running on the desktop "qorintest", and the fake qorin.exe). Prints one
// line per check and exits non-zero on failure.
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

bool waitPaneEnds(const std::string& tail, DWORD timeoutMs = 20000) {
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
  check(ended && readFile(work + L"\\calls.txt") == "doctor\n" && paneText().starts_with("[进度] 检查 50%"),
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

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    fwprintf(stderr, L"usage: gui_driver WORKDIR\n");
    return 2;
  }
  work = argv[1];
  // Windows of the virtual desktop are invisible from any other desktop.
  // The script starts the desktop just before the driver: give it time.
  HDESK desk = nullptr;
  waitFor([&] { return (desk = OpenDesktopW(kDesktop, 0, FALSE, GENERIC_ALL)) != nullptr; }, 30000);
  if (!desk || !SetThreadDesktop(desk)) {
    report(false, "open the test desktop", std::to_string(GetLastError()));
    return 1;
  }
  // The prefix is this build tree's own: its logs start empty for the run.
  WIN32_FIND_DATAW fd;
  HANDLE find = FindFirstFileW((logDir() + L"qorin-*.log").c_str(), &fd);
  if (find != INVALID_HANDLE_VALUE) {
    do DeleteFileW((logDir() + fd.cFileName).c_str());
    while (FindNextFileW(find, &fd));
    FindClose(find);
  }
  if (attachGui()) {
    checkStartUp();
    checkSetupTask();
    checkFailingTask();
    checkMissingCli();
    checkTwoTasks();
    checkBurst();
    checkCloseHides();
    checkTrayMenuItems();
    checkTrayQuit();
  }
  if (guiProcess && WaitForSingleObject(guiProcess, 0) == WAIT_TIMEOUT) TerminateProcess(guiProcess, 1);
  char summary[100];
  snprintf(summary, sizeof summary, "gui driver: %d failed check(s)\n", failures);
  DWORD n;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), summary, static_cast<DWORD>(strlen(summary)), &n, nullptr);
  return failures == 0 ? 0 : 1;
}
