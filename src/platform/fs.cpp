#include "platform/fs.h"

#include <cstdint>

#include "base/strings.h"
#include "platform/crypto.h"
#include "platform/path.h"

namespace qorin::platform {

// Both builds keep the handle as an integer, -1 when closed.
HeldFile::HeldFile(HeldFile&& o) noexcept : handle_(o.handle_), path_(std::move(o.path_)) {
  o.handle_ = -1;
}
HeldFile& HeldFile::operator=(HeldFile&& o) noexcept {
  if (this != &o) {
    close();
    handle_ = o.handle_;
    path_ = std::move(o.path_);
    o.handle_ = -1;
  }
  return *this;
}
HeldFile::~HeldFile() { close(); }

Result<std::array<uint8_t, crypto::kSHA256Size>> HeldFile::sha256() {
  crypto::SHA256 hash;
  if (auto s = readAll([&](std::string_view piece) { hash.update(piece); }); !s) {
    return fail(s.error());
  }
  return hash.finish();
}

ProcessLock::ProcessLock(ProcessLock&& o) noexcept : handle_(o.handle_) { o.handle_ = -1; }
ProcessLock& ProcessLock::operator=(ProcessLock&& o) noexcept {
  if (this != &o) {
    release();
    handle_ = o.handle_;
    o.handle_ = -1;
  }
  return *this;
}
ProcessLock::~ProcessLock() { release(); }
bool ProcessLock::held() const { return handle_ != -1; }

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

Result<std::string> writeTempSibling(const std::string& path, std::string_view data, int perm) {
  // Two writers sharing one NAME.tmp could each truncate the other's file,
  // and one could rename the other's half-written (even empty) file over
  // NAME. A private name per writer, renamed whole to NAME.tmp, cannot.
  uint8_t r[8];
  if (auto s = crypto::randomBytes(r, sizeof r); !s) return fail(s.error());
  const std::string own = path + "." + hexLower(r, sizeof r) + ".tmp";
  auto f = OutFile::create(own, perm);
  if (!f) return fail(f.error());
  auto abandon = [&](const Error& e) -> Result<std::string> {
    (void)f->close();
    (void)removeFile(own);
    return fail(e);
  };
  if (auto s = f->write(data); !s) return abandon(s.error());
  if (auto s = f->sync(); !s) return abandon(s.error());
  if (auto s = f->close(); !s) return abandon(s.error());
  const std::string tmp = path + ".tmp";
  if (auto s = renameReplace(own, tmp); !s) return abandon(s.error());
  return tmp;
}

Status replaceWithTemp(const std::string& tmp, const std::string& path) {
  auto s = renameReplace(tmp, path);
  // NAME.tmp gone means a later writer already moved its whole document into
  // place (last writer wins). Whether a third one has made a new NAME.tmp
  // since says nothing about this write, so it is not looked at.
  if (!s && s.error().kind() == ErrorKind::NotFound && dirExists(dirName(path))) return ok();
  return s;
}

Status writeFileAtomic(const std::string& path, std::string_view data, int perm) {
  auto target = writeTarget(path);
  if (!target) return fail(target.error());
  auto tmp = writeTempSibling(*target, data, perm);
  if (!tmp) return fail(tmp.error());
  return replaceWithTemp(*tmp, *target);
}

}  // namespace qorin::platform
