/*
 * Compares the folder part of a program's path with a given folder.
 */
#include "platform/path.h"
#include "projects/projects.h"

namespace qorin::projects {

bool isProgramFolder(std::string_view folder, std::string_view program) {
  return platform::samePath(platform::dirName(program), folder);
}

}  // namespace qorin::projects
