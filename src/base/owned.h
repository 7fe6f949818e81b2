// An owned handle of something the system lends out (a kernel object, a
// registry key, a COM object, memory from a system allocator): move-only, and
// given back by its release function exactly once, on every return path.
// Portable on purpose, so the platform layer and the desktop program share
// one owner while each names its own handle types where windows.h is seen.
#pragma once

#include <type_traits>
#include <utility>

namespace qorin {

// The usual test of a handle: anything but the type's null value.
template <typename Handle>
constexpr bool isSet(Handle handle) {
  return handle != Handle{};
}

// `Release(handle)` gives the handle back; it is called only for a handle
// that `Valid` accepts.
template <typename Handle, auto Release, auto Valid = &isSet<Handle>>
class Owned {
 public:
  Owned() = default;
  explicit Owned(Handle handle) : handle_(handle) {}
  Owned(Owned&& other) noexcept : handle_(other.release()) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { reset(); }

  Handle get() const { return handle_; }
  bool valid() const { return Valid(handle_); }
  explicit operator bool() const { return valid(); }
  // A COM interface's members, called through the owner.
  Handle operator->() const requires std::is_pointer_v<Handle> { return handle_; }

  // Hands the handle to the caller, who then gives it back.
  Handle release() { return std::exchange(handle_, Handle{}); }
  void reset(Handle handle = Handle{}) {
    if (Valid(handle_)) Release(handle_);
    handle_ = handle;
  }
  // For a function that returns its handle through a pointer: the handle
  // held so far is given back first.
  Handle* put() {
    reset();
    return &handle_;
  }

 private:
  Handle handle_{};
};

}  // namespace qorin
