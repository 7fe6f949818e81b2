#include <fmt/format.h>

#include "base/strings.h"
#include "platform/path.h"
#include "platform/process.h"

namespace qorin::platform {

std::string exitStatusText(uint32_t code) {
  if (code < 65536) return fmt::format("exit status {}", code);
  return fmt::format("exit status 0x{:x}", code);
}

Error exitStatusError(uint32_t code) { return Error::exited(exitStatusText(code), code); }

Result<ExitStatus> runChecked(const Command& cmd) {
  auto res = run(cmd);
  if (!res) return res;
  if (res->code != 0) return fail(exitStatusError(res->code));
  return res;
}

std::string quoteWindowsArg(std::string_view arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    return std::string(arg);
  }
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

std::string windowsCommandLine(std::string_view program, const std::vector<std::string>& args) {
  std::string line = quoteWindowsArg(program);
  for (const auto& a : args) {
    line += ' ';
    line += quoteWindowsArg(a);
  }
  return line;
}

bool isCmdScript(std::string_view path) {
  const std::string e = asciiLower(winpath::ext(path));
  return e == ".cmd" || e == ".bat";
}

Result<std::string> escapeCmdArg(std::string_view arg) {
  // cmd.exe reads the whole line before the script sees it: inside double
  // quotes "& | < > ^ ( )" are plain characters, "!" is plain with delayed
  // expansion off (/v:off), and a quote is written doubled so the quoting
  // never ends early. "%" cannot be escaped on a command line; "%%cd:~,%"
  // yields one literal "%" because the second "%" starts a substring
  // reference that expands to nothing. Backslashes before a quote are doubled
  // so the script's argument parser does not read an escaped quote.
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\r' || c == '\n' || c == '\0') {
      return fail("参数含有换行，不能安全地交给命令解释器：" + quote(arg));
    }
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    out.append(c == '"' ? backslashes * 2 : backslashes, '\\');
    backslashes = 0;
    if (c == '"') {
      out += "\"\"";
    } else if (c == '%') {
      out += "%%cd:~,%";
    } else {
      out += c;
    }
  }
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

Result<std::string> cmdScriptCommandLine(std::string_view script,
                                         const std::vector<std::string>& args) {
  // /d: no AutoRun commands; /v:off: "!" stays literal; /s /c "...": cmd drops
  // exactly the outer pair of quotes and runs the rest as written.
  auto s = escapeCmdArg(script);
  if (!s) return s;
  std::string inner = *s;
  for (const auto& a : args) {
    auto e = escapeCmdArg(a);
    if (!e) return e;
    inner += ' ';
    inner += *e;
  }
  return "/d /v:off /s /c \"" + inner + "\"";
}

namespace {

// "NAME=value" -> NAME. Windows keeps per-drive folders as "=C:=C:\x", whose
// name starts with the "=".
std::string_view envName(std::string_view entry) {
  size_t eq = entry.find('=', 1);
  return eq == std::string_view::npos ? entry : entry.substr(0, eq);
}

}  // namespace

std::vector<std::string> withEntries(std::vector<std::string> env,
                                     const std::vector<std::string>& entries) {
  for (const auto& entry : entries) {
    std::erase_if(env,
                  [&](const std::string& e) { return equalFoldASCII(envName(e), envName(entry)); });
    env.push_back(entry);
  }
  return env;
}

std::vector<std::string> cmdScriptEnvironment(std::vector<std::string> env) {
  return withEntries(std::move(env), {"NoDefaultCurrentDirectoryInExePath=1"});
}

std::vector<std::string> withoutRelativePathEntries(std::vector<std::string> env) {
  for (auto& e : env) {
    if (envName(e) != "PATH" || e.size() < 5) continue;
    std::string kept;
    for (const auto& dir : split(std::string_view(e).substr(5), ":")) {
      if (dir.empty() || dir[0] != '/') continue;
      if (!kept.empty()) kept += ':';
      kept += dir;
    }
    e = "PATH=" + kept;
  }
  return env;
}

Result<std::string> cmdScriptCommandLinePausing(std::string_view script,
                                                const std::vector<std::string>& args,
                                                std::string_view prompt) {
  // The prompt is echoed unquoted inside a parenthesised block, so it may
  // hold none of the characters that would end or extend the command.
  for (char c : prompt) {
    if (static_cast<unsigned char>(c) < 0x20 ||
        std::string_view("&|<>^%!()\"").find(c) != std::string_view::npos) {
      return fail("提示文字不能安全地交给命令解释器：" + quote(prompt));
    }
  }
  auto line = cmdScriptCommandLine(script, args);
  if (!line) return line;
  line->pop_back();  // the closing quote of /s /c "..."
  // ERRORLEVEL rather than "||": a script that ends without "exit /b" does
  // not hand its last program's code to "||". A negative code (a crash) is
  // a failure too. Without "call", so "%" in the arguments is not expanded
  // a second time.
  *line += " & (if not errorlevel 1 if errorlevel 0 exit) & echo. & echo " + std::string(prompt) +
           " & pause >nul\"";
  return line;
}

}  // namespace qorin::platform
