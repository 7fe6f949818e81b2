// The one stand-in for every outside program in tests (winget, npm, git, reg,
// code, the agents, ...). Copied under a tool's name into a temporary PATH
// folder, it:
//   - appends one JSON line per call to NAME.log beside itself:
//     {"args":[...],"cwd":"...","stdin":"...","env":{...}}
//   - answers as NAME.json beside itself says. That file holds {"calls":[...]}
//     whose n-th entry serves the n-th call (the last one repeats):
//       {"stdout":"...", "stderr":"...", "exit":0, "read_stdin":false,
//        "sleep_ms":0, "record_env":["NAME",...], "lines":0,
//        "write_file":{"path":"...","content":"..."}}
//     "lines": N prints N numbered lines (a pipe-buffer stress).
//     "spawn": "OTHER" starts the fake tool OTHER beside itself without
//       waiting for it (a program that leaves a child of its own running).
//     Every run writes "PID PARENT-PID" to NAME.pid first.
//     "reg_add_user_path": "DIR" (Windows) appends DIR to the user's Path in
//       HKCU\Environment, as an installer does; ignored elsewhere.
// NAME is the file name without its extension. No file: prints nothing, exit 0.
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>
#else
#include <limits.h>
#include <spawn.h>
#include <stdlib.h>
#include <unistd.h>
extern char** environ;
#endif

namespace {

#ifdef _WIN32
std::string narrow(const wchar_t* w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  std::string s(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
  return s;
}
std::wstring wide(const std::string& s) {
  int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
  std::wstring w(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, w.data(), n);
  return w;
}
std::string selfPath() {
  wchar_t buf[32768];
  DWORD n = GetModuleFileNameW(nullptr, buf, 32768);
  buf[n] = 0;
  return narrow(buf);
}
std::string cwd() {
  wchar_t buf[32768];
  DWORD n = GetCurrentDirectoryW(32768, buf);
  buf[n] = 0;
  return narrow(buf);
}
std::string env(const std::string& name, bool& found) {
  wchar_t buf[32768];
  SetLastError(0);
  DWORD n = GetEnvironmentVariableW(wide(name).c_str(), buf, 32768);
  found = !(n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND);
  buf[n < 32768 ? n : 0] = 0;
  return narrow(buf);
}
void writeOut(FILE* f, const std::string& s) {
  HANDLE h = GetStdHandle(f == stdout ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  DWORD n;
  const char* p = s.data();
  size_t left = s.size();
  while (left) {
    if (!WriteFile(h, p, static_cast<DWORD>(left), &n, nullptr)) return;
    p += n;
    left -= n;
  }
}
std::string readStdin() {
  std::string data;
  HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
  char buf[4096];
  DWORD n;
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) data.append(buf, n);
  return data;
}
void addUserPath(const std::string& dir) {
  HKEY key;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Environment", 0, nullptr, 0, KEY_READ | KEY_WRITE,
                      nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return;
  }
  std::wstring value;
  wchar_t buf[32768];
  DWORD size = sizeof buf - sizeof(wchar_t), type = 0;
  if (RegQueryValueExW(key, L"Path", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) ==
          ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ)) {
    buf[size / sizeof(wchar_t)] = 0;
    value = buf;
  }
  if (!value.empty() && value.back() != L';') value += L';';
  value += wide(dir);
  RegSetValueExW(key, L"Path", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}
std::pair<long, long> selfAndParent() {
  const DWORD self = GetCurrentProcessId();
  DWORD parent = 0;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W e{};
  e.dwSize = sizeof e;
  for (BOOL more = Process32FirstW(snap, &e); more; more = Process32NextW(snap, &e)) {
    if (e.th32ProcessID == self) parent = e.th32ParentProcessID;
  }
  CloseHandle(snap);
  return {static_cast<long>(self), static_cast<long>(parent)};
}
void spawnSibling(const std::string& path) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::wstring line = L"\"" + wide(path) + L"\"";
  if (CreateProcessW(wide(path).c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                     nullptr, nullptr, &si, &pi)) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
}
std::ifstream openIn(const std::string& p) { return std::ifstream(wide(p).c_str()); }
std::ofstream openAppend(const std::string& p) {
  return std::ofstream(wide(p).c_str(), std::ios::app | std::ios::binary);
}
std::ofstream openWrite(const std::string& p) {
  return std::ofstream(wide(p).c_str(), std::ios::binary);
}
#else
std::string selfPath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}
std::string cwd() {
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf) ? buf : "";
}
std::string env(const std::string& name, bool& found) {
  const char* v = getenv(name.c_str());
  found = v != nullptr;
  return v ? v : "";
}
void writeOut(FILE* f, const std::string& s) {
  fwrite(s.data(), 1, s.size(), f);
  fflush(f);
}
std::pair<long, long> selfAndParent() {
  return {static_cast<long>(getpid()), static_cast<long>(getppid())};
}
void spawnSibling(const std::string& path) {
  pid_t pid = 0;
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ);
}
std::string readStdin() {
  std::ostringstream ss;
  ss << std::cin.rdbuf();
  return ss.str();
}
std::ifstream openIn(const std::string& p) { return std::ifstream(p); }
std::ofstream openAppend(const std::string& p) {
  return std::ofstream(p, std::ios::app | std::ios::binary);
}
std::ofstream openWrite(const std::string& p) { return std::ofstream(p, std::ios::binary); }
#endif

int fakeMain(const std::vector<std::string>& args) {
  // The program path is the real image, not argv[0]: under cmd.exe or a
  // copy, argv[0] may be anything.
  const std::string self = selfPath();
  size_t slash = self.find_last_of("/\\");
  const std::string dir = self.substr(0, slash);
  std::string name = self.substr(slash + 1);
  if (size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name = name.substr(0, dot);
  const std::string base = dir + (self[slash] == '\\' ? "\\" : "/") + name;

  {
    auto [pid, parent] = selfAndParent();
    auto pidFile = openWrite(base + ".pid");
    pidFile << pid << " " << parent << "\n";
  }
  nlohmann::json behaviour = nlohmann::json::object();
  if (auto in = openIn(base + ".json"); in) {
    try {
      behaviour = nlohmann::json::parse(in);
    } catch (...) {
      writeOut(stderr, "fake_tool: bad " + base + ".json\n");
      return 98;
    }
  }
  // Count earlier calls from the log.
  size_t callIndex = 0;
  if (auto in = openIn(base + ".log"); in) {
    std::string line;
    while (std::getline(in, line)) ++callIndex;
  }
  nlohmann::json call = nlohmann::json::object();
  if (behaviour.contains("calls") && behaviour["calls"].is_array() && !behaviour["calls"].empty()) {
    auto& calls = behaviour["calls"];
    call = calls[std::min(callIndex, calls.size() - 1)];
  }

  nlohmann::json record;
  record["args"] = args;
  record["cwd"] = cwd();
  std::string input;
  if (call.value("read_stdin", false)) input = readStdin();
  record["stdin"] = input;
  nlohmann::json envRec = nlohmann::json::object();
  if (call.contains("record_env")) {
    for (const auto& n : call["record_env"]) {
      bool found = false;
      std::string v = env(n.get<std::string>(), found);
      envRec[n.get<std::string>()] = found ? nlohmann::json(v) : nlohmann::json(nullptr);
    }
  }
  record["env"] = envRec;
  {
    auto log = openAppend(base + ".log");
    log << record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  }

  if (call.contains("write_file")) {
    auto out = openWrite(call["write_file"].value("path", ""));
    out << call["write_file"].value("content", "");
  }
#ifdef _WIN32
  if (call.contains("reg_add_user_path")) addUserPath(call["reg_add_user_path"].get<std::string>());
#endif
  if (call.contains("spawn")) {
    const std::string ext = self.substr(slash + 1 + name.size());
    spawnSibling(dir + self[slash] + call["spawn"].get<std::string>() + ext);
  }
  if (int ms = call.value("sleep_ms", 0); ms > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  writeOut(stdout, call.value("stdout", ""));
  writeOut(stderr, call.value("stderr", ""));
  if (long n = call.value("lines", 0L); n > 0) {
    std::string chunk;
    for (long i = 1; i <= n; ++i) {
      chunk += "line " + std::to_string(i) + "\n";
      if (chunk.size() > 60000) {
        writeOut(stdout, chunk);
        chunk.clear();
      }
    }
    writeOut(stdout, chunk);
  }
  return static_cast<int>(call.value("exit", static_cast<int64_t>(0)));
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(narrow(argv[i]));
  int code = fakeMain(args);
  // The full 32-bit code (winget's 0x8A15002B) must reach the parent.
  ExitProcess(static_cast<UINT>(code));
}
#else
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return fakeMain(args);
}
#endif
