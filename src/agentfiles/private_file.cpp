#include "agentfiles/private_file.h"

#include "platform/fs.h"

namespace qorin::agentfiles {

Status writePrivateFile(const std::string& linkOrPath, std::string_view data) {
  // A settings file kept in a dotfiles folder and linked here stays linked.
  auto path = platform::writeTarget(linkOrPath);
  if (!path) return fail(path.error());
  // The temporary file is new and owner-only (a leftover NAME.tmp with wider
  // permissions is replaced, not reused), and private to this writer until
  // it is whole.
  auto tmp = platform::writeTempSibling(*path, data, 0600);
  if (!tmp) return fail(tmp.error());
  if (auto s = platform::replaceWithTemp(*tmp, *path); !s) {
    (void)platform::removeFile(*tmp);
    return s;
  }
  return ok();
}

}  // namespace qorin::agentfiles
