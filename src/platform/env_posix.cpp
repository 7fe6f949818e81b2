#include <stdlib.h>
#include <unistd.h>

#include <climits>

#include "platform/env.h"
#include "platform/path.h"

extern char** environ;

namespace qorin::platform {

std::optional<std::string> getEnv(std::string_view name) {
  const char* v = ::getenv(std::string(name).c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

Status setEnv(std::string_view name, std::string_view value) {
  if (::setenv(std::string(name).c_str(), std::string(value).c_str(), 1) != 0) {
    return fail("无法设置环境变量 " + std::string(name));
  }
  return ok();
}

Status unsetEnv(std::string_view name) {
  if (::unsetenv(std::string(name).c_str()) != 0)
    return fail("无法删除环境变量 " + std::string(name));
  return ok();
}

std::vector<std::string> environment() {
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) out.emplace_back(*e);
  return out;
}

Result<std::string> homeDir() {
  auto h = getEnv("HOME");
  if (!h || h->empty()) return fail("$HOME is not defined", ErrorKind::NotFound);
  return *h;
}

Result<std::string> userConfigDir() {
  auto x = getEnv("XDG_CONFIG_HOME");
  if (x && !x->empty()) {
    if (!isAbsPath(*x)) return fail("path in $XDG_CONFIG_HOME is relative");
    return *x;
  }
  auto h = getEnv("HOME");
  if (!h || h->empty())
    return fail("neither $XDG_CONFIG_HOME nor $HOME are defined", ErrorKind::NotFound);
  return joinPath(*h, ".config");
}

std::string tempDir() {
  auto t = getEnv("TMPDIR");
  return t && !t->empty() ? *t : "/tmp";
}

Result<std::string> executablePath() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n < 0) return fail("无法确定程序自身的路径");
  return std::string(buf, static_cast<size_t>(n));
}

}  // namespace qorin::platform
