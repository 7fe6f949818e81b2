/*
 * Builds errors from immutable nodes shared between copies, each with an optional link to a cause.
 * The node's address is the error's identity; kind, exit code and identity are searched from the
 * outermost error inwards.
 */
#include "base/error.h"

namespace qorin {

struct Error::Node {
  std::string message;
  ErrorKind kind;
  std::optional<uint32_t> exitCode;
};

Error::Error(std::string message, ErrorKind kind)
    : node_(std::make_shared<const Node>(Node{std::move(message), kind, std::nullopt})) {}

Error Error::exited(std::string message, uint32_t code) {
  Error e;
  e.node_ = std::make_shared<const Node>(Node{std::move(message), ErrorKind::Other, code});
  return e;
}

Error Error::wrap(std::string message, const Error& cause) {
  Error e(std::move(message), ErrorKind::Other);
  if (!cause.empty()) e.cause_ = std::make_shared<const Error>(cause);
  return e;
}

const std::string& Error::message() const {
  static const std::string empty;
  return node_ ? node_->message : empty;
}

ErrorKind Error::kind() const {
  // Other means unspecified here, so an error made by wrap() reports the kind of its cause.
  if (node_ && node_->kind != ErrorKind::Other) return node_->kind;
  return cause_ ? cause_->kind() : ErrorKind::Other;
}

const Error* Error::cause() const { return cause_.get(); }

std::optional<uint32_t> Error::exitCode() const {
  for (const Error* e = this; e != nullptr; e = e->cause()) {
    // Tests whether a code is present, not its value, so exit code 0 is found as well.
    if (e->node_ && e->node_->exitCode) return e->node_->exitCode;
  }
  return std::nullopt;
}

bool Error::is(const Error& target) const {
  // An empty target matches only an empty error.
  if (target.node_ == nullptr) return node_ == nullptr;
  for (const Error* e = this; e != nullptr; e = e->cause()) {
    if (e->node_ == target.node_) return true;
  }
  return false;
}

Error wrapf(std::string_view format, const Error& cause) {
  std::string msg(format);
  // Without a "%w" the text stays as it is, but the cause is still linked.
  if (auto pos = msg.find("%w"); pos != std::string::npos) {
    msg.replace(pos, 2, cause.message());
  }
  return Error::wrap(std::move(msg), cause);
}

const Error& errCancelled() {
  static const Error e("用户取消操作", ErrorKind::Cancelled);
  return e;
}

}  // namespace qorin
