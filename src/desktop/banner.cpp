#include "desktop/banner.h"

#include <charconv>

#include "backend/backend.h"
#include "base/strings.h"
#include "base/url.h"

namespace qorin::desktop {

void BannerContent::set(std::string text, std::string link) {
  std::lock_guard lock(mu_);
  text_ = std::move(text);
  link_ = std::move(link);
}

std::string BannerContent::text() const {
  std::string t;
  {
    std::lock_guard lock(mu_);
    t = text_;
  }
  return t.empty() ? std::string(kBuiltInAdText) : t;
}

std::string BannerContent::clickTarget(std::string_view fallback) const {
  std::string link;
  {
    std::lock_guard lock(mu_);
    link = link_;
  }
  // Checked again here: whatever was stored, the shell only ever gets a web
  // address or the download page.
  return url::isHTTPURL(link) ? link : std::string(fallback);
}

std::string adLinkFromConfig(std::string_view link) {
  return url::isHTTPURL(link) ? std::string(link) : std::string();
}

Rgb bannerRowColor(int y, int h) {
  if (h <= 0) return {30, 41, 59};
  const double t = static_cast<double>(y) / static_cast<double>(h);
  return {30 + static_cast<int>(49 * t), 41 + static_cast<int>(29 * t),
          59 + static_cast<int>(170 * t)};
}

int64_t parseVersionCode(std::string_view text) {
  std::string_view t = trimSpace(text);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  int64_t value = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return 0;
  return value;
}

void syncWithBackend(std::string_view versionText, std::string_view versionCodeText,
                     const SyncHooks& hooks) {
  const int64_t code = parseVersionCode(versionCodeText);
  backend::SetAppVersion(versionText, code);
  (void)backend::RegisterDevice(versionText, code);
  if (auto cfg = backend::FetchConfig()) {
    hooks.setFeatured(cfg->FeaturedProvider);
    if (cfg->Banner && cfg->Banner->Enabled && !cfg->Banner->Text.empty()) {
      hooks.setAd(cfg->Banner->Text, adLinkFromConfig(cfg->Banner->URL));
    }
  }
  hooks.checkUpdate(code);
}

}  // namespace qorin::desktop
