#include "desktop/featured.h"

#include "catalog/providers.h"

namespace qorin::desktop {

std::string FeaturedProvider::get() const {
  std::lock_guard lock(mu_);
  return key_;
}

void FeaturedProvider::set(std::string_view key) {
  // The catalogue lookup happens outside the lock: the lock only ever guards
  // the copy of the key.
  if (!catalog::ProviderInfo(key).found) return;
  std::string copy(key);
  std::lock_guard lock(mu_);
  key_ = std::move(copy);
}

}  // namespace qorin::desktop
