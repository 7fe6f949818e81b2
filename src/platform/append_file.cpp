/*
 * Move assignment closes the held handle, then takes the other's, so one owner remains.
 */
#include "platform/append_file.h"

namespace qorin::platform {

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    other.handle_ = kNone;
  }
  return *this;
}

}  // namespace qorin::platform
