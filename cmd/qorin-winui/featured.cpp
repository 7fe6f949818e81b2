// The provider whose sign-up page button 2 opens and which the token dialog
// preselects; "glm" until the remote configuration names another.
#include "desktop/featured.h"
#include "winui.h"

namespace qorin::winui {

desktop::FeaturedProvider& featured() {
  // Never destroyed: the sync thread may still use it while the process ends.
  static auto* f = new desktop::FeaturedProvider();
  return *f;
}

std::string featuredProvider() { return featured().get(); }

void setFeatured(const std::string& key) { featured().set(key); }

}  // namespace qorin::winui
