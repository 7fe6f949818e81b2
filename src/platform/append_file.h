// A file opened for appending only: every write lands at the file's end as
// one system call, even while other handles append to the same file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace qorin::platform {

class AppendFile {
 public:
  AppendFile() = default;
  AppendFile(AppendFile&& other) noexcept : handle_(other.handle_) { other.handle_ = kNone; }
  AppendFile& operator=(AppendFile&& other) noexcept;
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;
  ~AppendFile() { close(); }

  // Created owner read-write (0600) when missing.
  static Result<AppendFile> open(const std::string& path);
  // One system write call.
  Status write(std::string_view data);

 private:
  static constexpr intptr_t kNone = -1;
  void close();
  intptr_t handle_ = kNone;
};

}  // namespace qorin::platform
