// Test doubles for the installer commands: a Host that records every lookup
// and child process and answers from a script, and a fixture that points the
// home, configuration and program folders at a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/strings.h"
#include "core/host.h"
#include "platform/path.h"
#include "support/testutil.h"

namespace qorin::core::testhost {

struct Reply {
  std::string out;
  std::string err;
  uint32_t code = 0;
  std::optional<std::string> startError;  // the child cannot start
  std::function<void()> effect;           // what the program changes on the machine
};

class FakeHost : public Host {
 public:
  // Puts a program on the PATH this process sees now.
  std::string tool(const std::string& name) {
    onPath[name] = "/fake/bin/" + name;
    return onPath[name];
  }
  // Puts a program on the registry PATH only: found after refreshPath().
  void registryTool(const std::string& name) { pendingPath[name] = "/fake/new/" + name; }
  // Answers for runs of `program` (a name on the fake PATH, or a full path);
  // the last answer repeats.
  void reply(const std::string& program, std::vector<Reply> r) {
    replies[resolve(program)] = std::deque<Reply>(r.begin(), r.end());
  }

  // Answers for runs of `program` with exactly these arguments, ahead of the
  // program's own answers (a query such as "npm prefix -g" beside installs).
  void replyTo(const std::string& program, std::vector<std::string> args, std::vector<Reply> r) {
    argReplies[{resolve(program), std::move(args)}] = std::deque<Reply>(r.begin(), r.end());
  }

  Result<std::string> lookPath(std::string_view name) override {
    lookups.emplace_back(name);
    auto it = onPath.find(std::string(name));
    if (it == onPath.end())
      return fail("exec: \"" + std::string(name) + "\": not found", ErrorKind::NotFound);
    return it->second;
  }

  Result<platform::ExitStatus> run(const platform::Command& cmd) override {
    runs.push_back(cmd);
    Reply r;
    auto take = [&r](std::deque<Reply>& queue) {
      if (queue.empty()) return;
      r = queue.front();
      if (queue.size() > 1) queue.pop_front();
    };
    if (auto byArgs = argReplies.find({cmd.program, cmd.args}); byArgs != argReplies.end()) {
      take(byArgs->second);
    } else if (auto it = replies.find(cmd.program); it != replies.end()) {
      take(it->second);
    }
    if (r.effect) r.effect();
    if (r.startError) return fail(*r.startError);
    platform::ExitStatus st;
    st.code = r.code;
    auto deliver = [&](platform::OutMode mode, const std::string& text, std::string& captured) {
      switch (mode) {
        case platform::OutMode::Writer:
          if (cmd.writer) (void)cmd.writer->write(text);
          break;
        case platform::OutMode::Capture:
          captured += text;
          break;
        case platform::OutMode::Inherit:
          inherited += text;
          break;
        default:
          break;
      }
    };
    deliver(cmd.out, r.out, st.output);
    if (cmd.err == platform::OutMode::AsStdout) {
      deliver(cmd.out, r.err, st.output);
    } else {
      deliver(cmd.err, r.err, st.errOutput);
    }
    return st;
  }

  Status startDetached(const platform::Command& cmd) override {
    detached.push_back(cmd);
    if (detachError) return fail(*detachError);
    return ok();
  }

  void refreshPath() override {
    ++refreshes;
    for (auto& [k, v] : pendingPath) onPath[k] = v;
    pendingPath.clear();
  }
  void environmentChanged() override { ++envChanges; }
  Result<platform::UserPathValue> readUserPath() override {
    if (userPathReadError) return fail(*userPathReadError);
    return userPath;
  }
  Status writeUserPath(const platform::UserPathValue& v) override {
    if (userPathWriteError) return fail(*userPathWriteError);
    userPath = v;
    ++userPathWrites;
    return ok();
  }
  // No mirror route unless a test gives a component its release here.
  Result<std::optional<MirrorRelease>> mirrorRelease(std::string_view key) override {
    auto it = mirrors.find(std::string(key));
    if (it == mirrors.end()) return std::nullopt;
    return std::optional<MirrorRelease>(it->second);
  }

  bool hasUserEnvironment() override { return userEnvironment; }
  Result<std::optional<std::string>> readUserEnv(std::string_view name) override {
    auto it = userEnv.find(std::string(name));
    if (it == userEnv.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
  }
  Status writeUserEnv(std::string_view name, const std::optional<std::string>& value) override {
    if (value) {
      userEnv[std::string(name)] = *value;
    } else {
      userEnv.erase(std::string(name));
    }
    return ok();
  }

  // Runs whose program is `program` (name on the fake PATH or full path).
  std::vector<platform::Command> runsOf(const std::string& program) const {
    std::vector<platform::Command> out;
    const std::string p = resolveConst(program);
    for (const auto& c : runs) {
      if (c.program == p) out.push_back(c);
    }
    return out;
  }

  // npm's installs of a package (`npm install -g …`), without its queries
  // about its options and its folder ("install --help", "prefix -g").
  std::vector<platform::Command> npmInstallsOf(const std::string& npm) const {
    std::vector<platform::Command> out;
    for (auto& r : runsOf(npm)) {
      if (r.args.size() > 1 && r.args[0] == "install" && r.args[1] == "-g") out.push_back(r);
    }
    return out;
  }

  std::map<std::string, std::string> onPath, pendingPath;
  std::map<std::string, MirrorRelease> mirrors;
  std::map<std::string, std::deque<Reply>> replies;
  std::map<std::pair<std::string, std::vector<std::string>>, std::deque<Reply>> argReplies;
  std::vector<std::string> lookups;
  std::vector<platform::Command> runs, detached;
  std::optional<std::string> detachError;
  std::string inherited;
  int refreshes = 0, envChanges = 0;
  // The registry's user Path as the fake holds it (none at first).
  platform::UserPathValue userPath;
  std::optional<std::string> userPathReadError, userPathWriteError;
  int userPathWrites = 0;
  // The registry's other user environment values; off unless a test turns
  // it on, as on every build but Windows.
  bool userEnvironment = false;
  std::map<std::string, std::string> userEnv;

 private:
  std::string resolve(const std::string& program) {
    if (onPath.count(program)) return onPath[program];
    if (pendingPath.count(program)) return pendingPath[program];
    return program;
  }
  std::string resolveConst(const std::string& program) const {
    if (auto it = onPath.find(program); it != onPath.end()) return it->second;
    return program;
  }
};

// Captured output that a test can empty between steps.
class Output : public Writer {
 public:
  Status write(std::string_view d) override {
    s_.append(d);
    return ok();
  }
  const std::string& str() const { return s_; }
  void clear() { s_.clear(); }

 private:
  std::string s_;
};

// Home, configuration and program folders inside one temporary folder, no
// confirmation switch, no proxy and Git Bash named by its variable, for the
// life of the test.
class InstallerTest : public ::testing::Test {
 protected:
  InstallerTest()
      : env_({{"HOME", tmp_.path()},
              {"USERPROFILE", tmp_.path()},
              {"XDG_CONFIG_HOME", tmp_.file("config")},
              {"AppData", tmp_.file("config")},
              {"LOCALAPPDATA", tmp_.file("local")},
              {"ProgramFiles", tmp_.file("pf")},
              {"ProgramFiles(x86)", tmp_.file("pf86")},
              {"QORIN_ASSUME_YES", std::nullopt},
              {"GOENV", std::nullopt},
              {"CARGO_HOME", std::nullopt},
              {"HTTPS_PROXY", std::nullopt},
              {"https_proxy", std::nullopt},
              {"CLAUDE_CODE_GIT_BASH_PATH", tmp_.file("bash.exe")},
              {"CLAUDE_CONFIG_DIR", std::nullopt},
              {"CODEX_HOME", std::nullopt}}) {
    // Git Bash is there unless a test removes it: installing Claude Code on
    // Windows brings Git along only where it is missing.
    qorin::testing::writeText(tmp_.file("bash.exe"), "");
  }

  std::string configFile() const {
    return platform::joinPath({tmp_.file("config"), "quillmoor", "config.json"});
  }

  qorin::testing::TempDir tmp_;
  qorin::testing::EnvGuard env_;
  FakeHost host_;
};

}  // namespace qorin::core::testhost
