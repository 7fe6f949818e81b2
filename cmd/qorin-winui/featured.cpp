// The provider whose sign-up page button 2 opens; "glm" until the remote
// configuration names another.
#include "winui.h"

namespace qorin::winui {

std::string featuredProvider() { return "glm"; }

}  // namespace qorin::winui
