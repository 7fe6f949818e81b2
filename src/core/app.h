// The console program's command object: one per run, every command is one
// of its operations and returns an error value.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/cancel.h"
#include "base/error.h"
#include "base/io.h"
#include "core/host.h"

namespace qorin::task {
class Sink;
}

namespace qorin::core {

class App {
 public:
  explicit App(Host& host = systemHost()) : host_(&host) {}
  virtual ~App() = default;

  // Virtual so the command-line tests can record what each command receives.

  virtual Status Setup(Reader& in, Writer& out);
  virtual Status Preset(std::string_view direction, Reader& in, Writer& out);
  virtual Status Install(std::string_view component, Reader& in, Writer& out);
  virtual Status Register(std::string_view provider, Writer& out);
  virtual Status Token(std::string_view provider, std::string_view baseURL, Reader& in,
                       Writer& out);
  virtual Status Projects(const std::vector<std::string>& args, Writer& out);
  Status Launch(std::string_view tool, std::string_view project, Writer& out) {
    return Launch(tool, project, false, out);
  }
  // `continueLast`: Claude Code picks up the folder's last conversation.
  virtual Status Launch(std::string_view tool, std::string_view project, bool continueLast,
                        Writer& out);
  virtual Status Doctor(Writer& out);
  virtual Status Sources(const std::vector<std::string>& args, Writer& out);
  virtual Status Download(const Context& ctx, std::string_view url, std::string_view outFile,
                          std::string_view sha256, Writer& out);
  virtual Status Docs(std::string_view dir, Writer& out);
  // One small request in the configured agent's own protocol ("claude" or
  // "codex"); a failed check returns errAlreadyReported.
  virtual Status Check(std::string_view tool, Writer& out);
  // A plain-text report for whoever helps the user, with every secret redacted.
  virtual Status Report(Writer& out);

  // Only the download command consults it; the console program never sets one.
  task::Sink* sink = nullptr;

  Host& host() { return *host_; }

 private:
  // Points the tool a component uses at the configured mirror, once per run.
  void toolMirror(std::string_view componentKey, Writer& out);
  unsigned mirrorsWritten_ = 0;

  Host* host_;
};

inline App New() { return App(); }

// A failure the command has already explained in its own output lines: the
// front end ends with exit status 1 and adds no "错误：" line.
const Error& errAlreadyReported();

}  // namespace qorin::core
