// What the banner at the top of the main window shows and opens, and the
// start-up exchange with the vendor backend that may change it.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace qorin::desktop {

inline constexpr std::string_view kBannerHeadline = "Lumaren";
inline constexpr std::string_view kBuiltInAdText =
    "一键快捷搞定 · 用户无忧 · 不懂代码也能做软件开发";

// Text and link of the banner, guarded together so a paint or a click never
// sees the text of one configuration with the link of another.
class BannerContent {
 public:
  void set(std::string text, std::string link);
  // The ad text, or the built-in text while there is none.
  std::string text() const;
  // The link a click opens: the ad link when it is an http(s) address,
  // otherwise `fallback` (the product download page).
  std::string clickTarget(std::string_view fallback) const;

 private:
  mutable std::mutex mu_;
  std::string text_;
  std::string link_;
};

// The link kept from the configuration: only http and https addresses, so a
// click never hands the shell a local path or another scheme.
std::string adLinkFromConfig(std::string_view url);

struct Rgb {
  int red, green, blue;
};
// The colour of row y of a gradient h rows high, from slate at the top
// towards indigo at the bottom.
Rgb bannerRowColor(int y, int h);

// The build's version code text read as a decimal number after trimming
// blanks; 0 when it is not one.
int64_t parseVersionCode(std::string_view text);

struct SyncHooks {
  std::function<void(std::string key)> setFeatured;
  std::function<void(std::string text, std::string link)> setAd;
  std::function<void(int64_t code)> checkUpdate;
};

// The background start-up exchange: hands the version to the backend
// library, registers the device, applies the remote configuration through
// the hooks and ends with the update check. Every backend failure is silent.
void syncWithBackend(std::string_view versionText, std::string_view versionCodeText,
                     const SyncHooks& hooks);

}  // namespace qorin::desktop
