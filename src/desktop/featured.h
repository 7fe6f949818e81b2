// The provider the desktop program recommends: "glm" until the remote
// configuration names another one the catalogue knows.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace qorin::desktop {

class FeaturedProvider {
 public:
  std::string get() const;
  // Kept exactly as received (letter case and blanks included) when the
  // catalogue finds the key; anything else leaves the previous key.
  void set(std::string_view key);

 private:
  mutable std::mutex mu_;
  std::string key_ = "glm";
};

}  // namespace qorin::desktop
