/*
 * Has rundll32 call FileProtocolHandler in url.dll, with the address as second argument.
 */
#include "platform/url_opener.h"

namespace qorin::platform {

UrlOpener urlOpener(const std::string& address) {
  return {"rundll32", {"url.dll,FileProtocolHandler", address}};
}

}  // namespace qorin::platform
