#include "base/casefold.h"
#include "platform/path.h"
#include "projects/projects.h"

namespace qorin::projects {

bool isProgramFolder(std::string_view folder, std::string_view program) {
  const std::string own = platform::cleanPath(platform::dirName(program));
  const std::string candidate = platform::cleanPath(folder);
#ifdef _WIN32
  // Windows folder names do not differ by letter case.
  return casefold::equalFold(own, candidate);
#else
  return own == candidate;
#endif
}

}  // namespace qorin::projects
