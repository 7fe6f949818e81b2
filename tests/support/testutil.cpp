#include "support/testutil.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

#include <atomic>
#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "base/strings.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/path.h"

namespace qorin::testing {

namespace fs = std::filesystem;

namespace {
fs::path toFs(const std::string& p) {
#ifdef _WIN32
  std::u16string w = toUTF16(p);
  return fs::path(std::wstring(w.begin(), w.end()));
#else
  return fs::path(p);
#endif
}
std::string fromFs(const fs::path& p) {
#ifdef _WIN32
  std::wstring w = p.wstring();
  return fromUTF16(std::u16string(w.begin(), w.end()));
#else
  return p.string();
#endif
}
}  // namespace

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  std::random_device rd;
  const std::string name = "qorin-test-" + std::to_string(rd()) + "-" + std::to_string(counter++);
  path_ = platform::joinPath(platform::tempDir(), name);
  fs::create_directories(toFs(path_));
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(toFs(path_), ec);
}

std::string TempDir::file(const std::string& name) const { return platform::joinPath(path_, name); }

EnvGuard::EnvGuard(std::initializer_list<std::pair<std::string, std::optional<std::string>>> vars) {
  for (const auto& [k, v] : vars) set(k, v);
}

void EnvGuard::set(const std::string& name, const std::optional<std::string>& value) {
  if (!saved_.contains(name)) saved_[name] = platform::getEnv(name);
  if (value) {
    (void)platform::setEnv(name, *value);
  } else {
    (void)platform::unsetEnv(name);
  }
}

EnvGuard::~EnvGuard() {
  for (const auto& [k, v] : saved_) {
    if (v) {
      (void)platform::setEnv(k, *v);
    } else {
      (void)platform::unsetEnv(k);
    }
  }
}

std::string readText(const std::string& path) {
  auto r = platform::readFile(path);
  return r ? *r : std::string();
}

void writeText(const std::string& path, const std::string& data) {
  (void)platform::mkdirAll(platform::dirName(path), 0700);
  (void)platform::writeFile(path, data, 0600);
}

bool exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(toFs(path), ec);
}

bool makeSymlink(const std::string& target, const std::string& link) {
  std::error_code ec;
  fs::create_symlink(toFs(target), toFs(link), ec);
  // Wine reports success and creates nothing.
  return !ec && fs::is_symlink(toFs(link), ec);
}

bool isSymlink(const std::string& path) {
  std::error_code ec;
  return fs::is_symlink(toFs(path), ec);
}

std::vector<std::string> filesUnder(const std::string& dir) {
  std::vector<std::string> files;
  auto entries = platform::readDir(dir);
  if (!entries) return files;
  for (const auto& e : *entries) {
    const std::string p = platform::joinPath(dir, e.name);
    if (e.isDir) {
      for (auto& f : filesUnder(p)) files.push_back(std::move(f));
    } else {
      files.push_back(p);
    }
  }
  return files;
}

std::string binDir() {
  auto exe = platform::executablePath();
  return exe ? platform::dirName(*exe) : std::string(".");
}

std::string qorinExe() {
#ifdef _WIN32
  // The console program built with the test seam for the pinned installers'
  // rows: without rows beside it, it never reaches a real mirror.
  return platform::joinPath(binDir(), "qorin_test_console.exe");
#else
  return platform::joinPath(binDir(), "qorin");
#endif
}

std::string fakeToolExe() {
#ifdef _WIN32
  return platform::joinPath(binDir(), "fake_tool.exe");
#else
  return platform::joinPath(binDir(), "fake_tool");
#endif
}

FakeTools::FakeTools() = default;

std::string FakeTools::install(const std::string& name, const std::string& ext) {
#ifdef _WIN32
  const std::string exeExt = ".exe";
#else
  const std::string exeExt = "";
#endif
  if (ext.empty() || ext == exeExt) {
    const std::string target = dir_.file(name + exeExt);
    fs::copy_file(toFs(fakeToolExe()), toFs(target), fs::copy_options::overwrite_existing);
#ifndef _WIN32
    fs::permissions(toFs(target), fs::perms::owner_all);
#endif
    return target;
  }
  // A script wrapper (name.cmd) that runs a fake tool copy named name-impl.
  const std::string implName = name + "-impl";
  install(implName);
  const std::string target = dir_.file(name + ext);
#ifdef _WIN32
  writeText(target, "@\"%~dp0" + implName + ".exe\" %*\r\n");
#else
  writeText(target, "#!/bin/sh\nexec \"$(dirname \"$0\")/" + implName + "\" \"$@\"\n");
  fs::permissions(toFs(target), fs::perms::owner_all);
#endif
  return target;
}

void FakeTools::script(const std::string& name, const nlohmann::json& calls) {
  nlohmann::json doc;
  doc["calls"] = calls;
  writeText(dir_.file(name + ".json"), doc.dump());
}

std::optional<std::pair<long, long>> FakeTools::pids(const std::string& name, int timeoutMs) const {
  const std::string file = platform::joinPath(dir(), name + ".pid");
  std::optional<std::pair<long, long>> found;
  eventually(
      [&] {
        std::istringstream in(exists(file) ? readText(file) : "");
        long pid = 0, parent = 0;
        if (in >> pid >> parent) found = std::pair{pid, parent};
        return found.has_value();
      },
      timeoutMs);
  return found;
}

bool processRunning(long pid) {
#ifdef _WIN32
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (!h) return false;
  const bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
  CloseHandle(h);
  return running;
#else
  if (::kill(static_cast<pid_t>(pid), 0) != 0) return false;
  // A zombie has ended; only its parent has not read its status yet.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'Z';
#endif
}

bool eventually(const std::function<bool()>& pred, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (pred()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::vector<nlohmann::json> FakeTools::calls(const std::string& name) const {
  std::vector<nlohmann::json> out;
  std::istringstream in(readText(dir_.file(name + ".log")));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty()) out.push_back(nlohmann::json::parse(line));
  }
  return out;
}

std::string FakeTools::pathValue() const {
#ifdef _WIN32
  return dir_.path() + ";C:\\windows\\system32;C:\\windows";
#else
  return dir_.path();
#endif
}

}  // namespace qorin::testing
