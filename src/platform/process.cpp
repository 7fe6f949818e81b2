/*
 * Owns a child through its Impl and makes sure it is waited for once: by wait(), or by reap when
 * the handle is destroyed or overwritten. run builds on start and wait, collecting output in
 * between.
 */
#include "platform/process.h"

#include <mutex>

#include "platform/process_impl.h"

namespace qorin::platform {

namespace {

// A child nobody waits for would keep running and stay a zombie.
void reap(Process::Impl* impl) {
  if (!impl || impl->waited) return;
  impl->waited = true;
  // Killing comes first, or the wait would last as long as the child chooses to run.
  impl->kill();
  (void)impl->wait();
}

}  // namespace

Process::Process(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Process::Process(Process&&) noexcept = default;
Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    reap(impl_.get());
    impl_ = std::move(other.impl_);
  }
  return *this;
}
Process::~Process() { reap(impl_.get()); }

Result<uint32_t> Process::wait() {
  if (!impl_ || impl_->waited) return fail("wait: 子进程已结束");
  // Set before waiting, so a failed wait also uses up the single attempt.
  impl_->waited = true;
  return impl_->wait();
}

void Process::kill() {
  if (impl_) impl_->kill();
}

Result<ExitStatus> run(const Command& cmd) {
  ExitStatus result;
  std::mutex writerMu;
  auto sink = [&](OutMode mode, std::string& into) -> OutputFunc {
    if (mode == OutMode::Writer && cmd.writer) {
      return [&](std::string_view data) {
        // Both streams may share the writer, and their callbacks run on separate threads.
        std::lock_guard lock(writerMu);
        (void)cmd.writer->write(data);
      };
    }
    return [&into](std::string_view data) { into.append(data); };
  };
  auto child = start(cmd, sink(cmd.out, result.output), sink(cmd.err, result.errOutput));
  if (!child) return fail(child.error());
  auto code = child->wait();
  if (!code) return fail(code.error());
  result.code = *code;
  return result;
}

}  // namespace qorin::platform
