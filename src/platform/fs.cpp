#include "platform/fs.h"

namespace qorin::platform {

bool fileExists(const std::string& path) {
  auto st = stat(path);
  return st && !st->isDir;
}

bool dirExists(const std::string& path) {
  auto st = stat(path);
  return st && st->isDir;
}

Status writeFile(const std::string& path, std::string_view data, int perm) {
  auto f = OutFile::create(path, perm);
  if (!f) return fail(f.error());
  if (auto w = f->write(data); !w) return w;
  return f->close();
}

Status writeFileAtomic(const std::string& path, std::string_view data, int perm) {
  const std::string tmp = path + ".tmp";
  auto f = OutFile::create(tmp, perm);
  if (!f) return fail(f.error());
  if (auto w = f->write(data); !w) return w;
  if (auto s = f->sync(); !s) return s;
  if (auto c = f->close(); !c) return c;
  return renameReplace(tmp, path);
}

}  // namespace qorin::platform
