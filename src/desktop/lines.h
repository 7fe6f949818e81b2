// Splitting a child's output stream into lines.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace qorin::desktop {

// The longest line handed over; a longer one arrives in pieces of this size,
// so a child printing without line breaks never makes the buffer grow.
inline constexpr size_t kMaxLineBytes = 65536;

using LineFunc = std::function<void(std::string_view)>;

// Lines end at "\n"; a "\r" directly before it is dropped, any other "\r"
// stays. Empty lines are lines; a last line without "\n" is a line too.
class LineSplitter {
 public:
  explicit LineSplitter(LineFunc onLine) : onLine_(std::move(onLine)) {}
  void feed(std::string_view data);
  void finish();  // end of stream: hands over a last unterminated line

 private:
  void emit(std::string_view line);
  LineFunc onLine_;
  std::string pending_;
};

}  // namespace qorin::desktop
