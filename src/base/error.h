// Failures are values: Result<T> carries either a value or an Error.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace qorin {

// Broad classes of system failures that callers branch on (a missing file is
// often normal, for example). Everything else is Other.
enum class ErrorKind { Other, NotFound, Exists, Permission, Cancelled, Timeout };

class Error {
 public:
  Error() = default;
  explicit Error(std::string message, ErrorKind kind = ErrorKind::Other);

  // A message over a cause that stays reachable for is() and kind(). The
  // message normally already contains the cause's full text (the "%w" rule).
  static Error wrap(std::string message, const Error& cause);
  // A program that ran and exited with `code`: callers branch on the number,
  // never on the words of the message.
  static Error exited(std::string message, uint32_t code);

  const std::string& message() const;
  ErrorKind kind() const;  // own kind, else the first cause's kind
  const Error* cause() const;
  // The exit code of the first error in the chain that has one.
  std::optional<uint32_t> exitCode() const;

  // True when this error or any wrapped cause is `target` itself (identity,
  // not text), which is how a cancellation is recognised.
  bool is(const Error& target) const;
  bool empty() const { return node_ == nullptr; }

 private:
  struct Node;
  std::shared_ptr<const Node> node_;
  std::shared_ptr<const Error> cause_;
};

// std::expected itself is not [[nodiscard]] here, so a dropped failure would
// pass silently; these types make -Werror stop it at build time. A call whose
// outcome truly does not matter says so with a (void) cast.
template <typename T>
class [[nodiscard]] Result : public std::expected<T, Error> {
  using Base = std::expected<T, Error>;

 public:
  using Base::Base;
  Result() = default;
  Result(const Base& other) : Base(other) {}
  Result(Base&& other) : Base(std::move(other)) {}
};
using Status = Result<void>;

inline std::unexpected<Error> fail(Error e) { return std::unexpected<Error>(std::move(e)); }
inline std::unexpected<Error> fail(std::string message, ErrorKind kind = ErrorKind::Other) {
  return std::unexpected<Error>(Error(std::move(message), kind));
}
inline Status ok() { return {}; }

// "%w": replaces the first "%w" in `format` with the cause's message.
Error wrapf(std::string_view format, const Error& cause);

// The one cancellation error, recognised by identity: is(errCancelled()) holds
// for every cancelled operation. A declined prompt returns it as it is
// ("用户取消操作"); a cancelled Context says "操作已取消" over it.
const Error& errCancelled();

}  // namespace qorin
