/*
 * Names xdg-open as the program, with the address its sole argument.
 */
#include "platform/url_opener.h"

namespace qorin::platform {

UrlOpener urlOpener(const std::string& address) { return {"xdg-open", {address}}; }

}  // namespace qorin::platform
