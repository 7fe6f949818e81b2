// Stands in for qorin.exe beside the desktop program in the GUI tests. It
// reads the scenario name from scenario.txt in its own folder, records its
// arguments in calls.txt and prints that scenario's scripted lines.
// The desktop program's own list runs ("projects", "projects add") keep a
// store in projects.txt and are recorded in projects-calls.txt instead, so
// they never mix with the task calls a test checks. Copied as msiexec.exe
// into a folder on the path, it records its arguments in msiexec-calls.txt.
#include <windows.h>

#include <string>
#include <vector>

namespace {

std::string narrow(std::wstring_view w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr,
                              nullptr);
  std::string s(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                      nullptr);
  return s;
}

std::wstring selfDir() {
  wchar_t buf[32768];
  DWORD n = GetModuleFileNameW(nullptr, buf, 32768);
  std::wstring p(buf, n);
  return p.substr(0, p.find_last_of(L'\\'));
}

std::string readFile(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "";
  std::string data;
  char buf[4096];
  DWORD n = 0;
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) data.append(buf, n);
  CloseHandle(h);
  return data;
}

void appendFile(const std::wstring& path, const std::string& data) {
  HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD n = 0;
  WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &n, nullptr);
  CloseHandle(h);
}

void put(DWORD stream, const std::string& s) {
  HANDLE h = GetStdHandle(stream);
  const char* p = s.data();
  size_t left = s.size();
  while (left) {
    DWORD n = 0;
    if (!WriteFile(h, p, static_cast<DWORD>(left), &n, nullptr)) return;
    p += n;
    left -= n;
  }
}
void out(const std::string& s) { put(STD_OUTPUT_HANDLE, s); }
void err(const std::string& s) { put(STD_ERROR_HANDLE, s); }

uint64_t nowFileTime() {
  FILETIME ft;
  GetSystemTimePreciseAsFileTime(&ft);
  return (uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
}

std::wstring selfName() {
  wchar_t buf[32768];
  DWORD n = GetModuleFileNameW(nullptr, buf, 32768);
  std::wstring p(buf, n);
  std::wstring name = p.substr(p.find_last_of(L'\\') + 1);
  for (auto& c : name) c = static_cast<wchar_t>(towlower(c));
  return name;
}

void writeFile(const std::wstring& path, const std::string& data) {
  HANDLE h =
      CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD n = 0;
  WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &n, nullptr);
  CloseHandle(h);
}

// "projects" prints the store; "projects add PATH TOOL" puts the pair on top,
// dropping an earlier entry of the same pair, as the real store does.
int projects(const std::wstring& dir, int argc, wchar_t** argv) {
  std::string joined;
  for (int i = 1; i < argc; ++i) joined += (i > 1 ? "|" : "") + narrow(argv[i]);
  appendFile(dir + L"\\projects-calls.txt", joined + "\n");
  const std::wstring store = dir + L"\\projects.txt";
  if (argc == 2) {
    out(readFile(store));
    return 0;
  }
  if (argc != 5 || narrow(argv[2]) != "add") return 2;
  const std::string entry = narrow(argv[3]) + "\t" + narrow(argv[4]);
  std::string rest, all = readFile(store);
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(start, end - start);
    if (!line.empty() && line != entry) rest += line + "\n";
    start = end + 1;
  }
  writeFile(store, entry + "\n" + rest);
  out("已记录项目：" + narrow(argv[3]) + "\n");
  return 0;
}

// A copy of this program with one argument, not waited for.
void startSelf(const std::wstring& arg) {
  wchar_t buf[32768];
  DWORD n = GetModuleFileNameW(nullptr, buf, 32768);
  const std::wstring self(buf, n);
  std::wstring line = L"\"" + self + L"\" " + arg;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (CreateProcessW(self.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                     nullptr, &si, &pi)) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring dir = selfDir();
  if (selfName() == L"msiexec.exe") {
    std::string joined;
    for (int i = 1; i < argc; ++i) joined += (i > 1 ? "|" : "") + narrow(argv[i]);
    appendFile(dir + L"\\msiexec-calls.txt", joined + "\n");
    return 0;
  }
  if (argc >= 2 && narrow(argv[1]) == "projects") return projects(dir, argc, argv);
  // The report window's source, whatever the scenario.
  if (argc == 2 && narrow(argv[1]) == "report") {
    out("Quillmoor 诊断信息\n"
        "== 程序 ==\n"
        "版本：0.1.0\n"
        "Token 变量：ANTHROPIC_AUTH_TOKEN（长度 49）\n");
    return 0;
  }
  // The "tree" scenario's installer and the program it starts: each notes
  // its process id and waits to be stopped.
  if (argc == 2 && (narrow(argv[1]) == "tree-installer" || narrow(argv[1]) == "tree-helper")) {
    const std::string role = narrow(argv[1]);
    appendFile(dir + L"\\tree-pids.txt", role + " " + std::to_string(GetCurrentProcessId()) + "\n");
    if (role == "tree-installer") startSelf(L"tree-helper");
    Sleep(600000);
    return 0;
  }
  std::string scenario = readFile(dir + L"\\scenario.txt");
  while (!scenario.empty() && (scenario.back() == '\n' || scenario.back() == '\r'))
    scenario.pop_back();
  std::string joined;
  for (int i = 1; i < argc; ++i) joined += (i > 1 ? " " : "") + narrow(argv[i]);
  appendFile(dir + L"\\calls.txt", joined + "\n");

  int code = 0;
  if (argc == 3 && narrow(argv[1]) == "check") {
    // The connection check the desktop program runs after a token task:
    // its two lines, whatever the scenario.
    out("[检查] 正在测试 测试服务 的连接……\n");
    out("[正常] 连接成功：测试服务 的模型 " + narrow(argv[2]) + "-model 已回复（耗时 0.1 秒）\n");
  } else if (scenario == "setup") {
    out("[一键安装] 正在安装 node\n");
    out("npm notice 非用户行\n");
    out("[进度] 安装 node 33%\n");
    err("warning: 只在日志\n");
    out("[正常] 中文输出：你好，世界\r\n");
    out("[进度] 全部就绪 (66%)");  // the last line has no line feed
  } else if (scenario == "fail") {
    out("[进度] 检查 50%\n");
    err("详细：只写日志的原因\n");
    err("错误：模拟失败\n");
    code = 2;
  } else if (scenario == "slow") {
    Sleep(800);
    out("[提示] 任务 " + joined + "\n");
  } else if (scenario == "linger") {
    appendFile(dir + L"\\started.txt", "1");
    Sleep(4000);
    appendFile(dir + L"\\finished.txt", "1");
  } else if (scenario == "stdin") {
    std::string input;
    char buf[256];
    DWORD n = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buf, sizeof buf, &n, nullptr) && n > 0)
      input.append(buf, n);
    appendFile(dir + L"\\stdin.txt", input);
    out("[提示] 已读取输入\n");
  } else if (scenario == "args") {
    // Each argument on its own, to show that none was split or joined.
    std::string bars;
    for (int i = 1; i < argc; ++i) bars += (i > 1 ? "|" : "") + narrow(argv[i]);
    appendFile(dir + L"\\args.txt", bars + "\n");
    // What the console program says before it opens the agent's window.
    if (argc == 5 && narrow(argv[1]) == "launch") {
      out("正在独立控制台窗口启动 " + narrow(argv[2]) + "（工作目录：" + narrow(argv[4]) + "）\n");
    }
  } else if (scenario == "tree") {
    out("[进度] 正在安装 10%\n");
    appendFile(dir + L"\\tree-pids.txt", "task " + std::to_string(GetCurrentProcessId()) + "\n");
    startSelf(L"tree-installer");
    Sleep(600000);
  } else if (scenario == "burst") {
    constexpr int kLines = 100000;
    std::string chunk;
    for (int i = 1; i <= kLines; ++i) {
      chunk += "[提示] 第 " + std::to_string(i) + " 行\n";
      if (chunk.size() > 60000) {
        out(chunk);
        chunk.clear();
      }
    }
    out(chunk);
    appendFile(dir + L"\\last-line.txt", std::to_string(nowFileTime()));
  }
  return code;
}
