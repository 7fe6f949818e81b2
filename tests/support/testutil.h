// Test helpers: temporary folders, environment guards and the fake outside
// tool. Nothing here is a global hook: each test creates what it needs.
#pragma once

#include <map>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qorin::testing {

// A fresh folder under the system temp folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const;  // path joined with name

 private:
  std::string path_;
};

// Sets (or unsets, with nullopt) environment variables for the guard's life.
class EnvGuard {
 public:
  EnvGuard() = default;
  EnvGuard(std::initializer_list<std::pair<std::string, std::optional<std::string>>> vars);
  ~EnvGuard();
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;
  void set(const std::string& name, const std::optional<std::string>& value);

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// A folder of fake tools to put on PATH. install("winget") copies the fake
// tool as winget(.exe); script() says how it answers; calls() reads back
// what each run received.
class FakeTools {
 public:
  FakeTools();
  const std::string& dir() const { return dir_.path(); }
  // `ext` overrides the file extension (".cmd" makes a script that runs the
  // fake tool, for testing the command-interpreter path on Windows).
  std::string install(const std::string& name, const std::string& ext = "");
  void script(const std::string& name, const nlohmann::json& calls);  // the "calls" array
  std::vector<nlohmann::json> calls(const std::string& name) const;
  // The process id of the tool's latest run and of its parent, once it has
  // started (waits up to `timeoutMs`); nullopt when it never did.
  std::optional<std::pair<long, long>> pids(const std::string& name, int timeoutMs = 30000) const;
  // PATH holding only this folder (and on Windows the system folders).
  std::string pathValue() const;

 private:
  TempDir dir_;
};

// npm's installs among a fake npm's calls (`npm install -g …`), without its
// queries about its options and its folder ("install --help", "prefix -g").
inline std::vector<nlohmann::json> npmInstallCalls(const std::vector<nlohmann::json>& calls) {
  std::vector<nlohmann::json> out;
  for (const auto& c : calls) {
    const auto args = c.value("args", nlohmann::json::array());
    if (args.size() > 1 && args[0] == "install" && args[1] == "-g") out.push_back(c);
  }
  return out;
}

std::string readText(const std::string& path);
void writeText(const std::string& path, const std::string& data);
bool exists(const std::string& path);
// A symbolic link at `link` leading to `target` (relative targets count from
// the link's folder). False where the system refuses one (Windows without
// the privilege to create links).
bool makeSymlink(const std::string& target, const std::string& link);
bool isSymlink(const std::string& path);
// Every file below `dir`, at any depth (folders themselves not listed).
std::vector<std::string> filesUnder(const std::string& dir);
// Folder of the running test program (the build's bin folder).
std::string binDir();
// The built console program beside the tests.
std::string qorinExe();
std::string fakeToolExe();
// True while the process runs (a zombie counts as ended).
bool processRunning(long pid);
// Polls `pred` until it holds or `timeoutMs` passed; its last answer.
bool eventually(const std::function<bool()>& pred, int timeoutMs = 30000);

}  // namespace qorin::testing
