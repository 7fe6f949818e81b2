#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>  // renameat2
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/fs.h"
#include "platform/fs_fault.h"
#include "platform/path.h"

namespace qorin::platform {

namespace {

Error sysError(std::string_view op, const std::string& path, int err = errno) {
  ErrorKind kind = ErrorKind::Other;
  if (err == ENOENT || err == ENOTDIR)
    kind = ErrorKind::NotFound;
  else if (err == EEXIST)
    kind = ErrorKind::Exists;
  else if (err == EACCES || err == EPERM)
    kind = ErrorKind::Permission;
  return Error(std::string(op) + " " + path + ": " + std::strerror(err), kind);
}

}  // namespace

Result<std::string> readFile(const std::string& path) {
  if (auto e = fsfault::check(fsfault::Op::Read)) return fail(*e);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(sysError("open", path));
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      Error e = sysError("read", path);
      ::close(fd);
      return fail(e);
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return data;
}

Result<FileInfo> stat(const std::string& path) {
  struct ::stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(sysError("stat", path));
  return FileInfo{S_ISDIR(st.st_mode), S_ISREG(st.st_mode), static_cast<int64_t>(st.st_size),
                  (st.st_mode & 0222) == 0};
}

Result<std::vector<DirEntry>> readDir(const std::string& path) {
  DIR* d = ::opendir(path.c_str());
  if (!d) return fail(sysError("open", path));
  std::vector<DirEntry> out;
  while (struct dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    DirEntry de{name, false, false};
    struct ::stat st {};
    if (::lstat(joinPath(path, name).c_str(), &st) == 0) {
      de.isDir = S_ISDIR(st.st_mode);
      de.isSymlink = S_ISLNK(st.st_mode);
    }
    out.push_back(std::move(de));
  }
  ::closedir(d);
  return out;
}

Status mkdirAll(const std::string& path, int perm) {
  if (path.empty()) return ok();
  struct ::stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return ok();
    return fail(sysError("mkdir", path, ENOTDIR));
  }
  const std::string parent = posixpath::dir(path);
  if (parent != path && parent != "." && parent != "/") {
    if (auto s = mkdirAll(parent, perm); !s) return s;
  }
  if (auto e = fsfault::check(fsfault::Op::Mkdir)) return fail(*e);
  if (::mkdir(path.c_str(), static_cast<mode_t>(perm)) != 0 && errno != EEXIST) {
    return fail(sysError("mkdir", path));
  }
  return ok();
}

Status removeFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return fail(sysError("remove", path));
  return ok();
}

Status renameReplace(const std::string& from, const std::string& to) {
  if (auto e = fsfault::check(fsfault::Op::Rename)) return fail(*e);
  if (::rename(from.c_str(), to.c_str()) != 0) return fail(sysError("rename " + from, to));
  return ok();
}

Status renameNoReplace(const std::string& from, const std::string& to) {
  if (auto e = fsfault::check(fsfault::Op::Rename)) return fail(*e);
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return ok();
  if (errno != EINVAL && errno != ENOSYS) return fail(sysError("rename " + from, to));
  // A file system without the flag: a hard link cannot replace either.
  if (::link(from.c_str(), to.c_str()) != 0) return fail(sysError("rename " + from, to));
  (void)::unlink(from.c_str());
  return ok();
}

Result<std::string> writeTarget(const std::string& path) {
  struct ::stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return path;
    return fail(sysError("stat", path));
  }
  if (!S_ISLNK(st.st_mode)) return path;
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) {
    return fail(Error("无法写入 " + path + "：它是一个链接，但找不到它指向的文件（" +
                      std::strerror(errno) +
                      "）；为免破坏链接未作修改，请修复或删除这个链接后重试"));
  }
  std::string target = real;
  ::free(real);
  return target;
}

bool entryExists(const std::string& path) {
  struct ::stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

Status chmod(const std::string& path, int perm) {
  if (::chmod(path.c_str(), static_cast<mode_t>(perm)) != 0) return fail(sysError("chmod", path));
  return ok();
}

Result<std::string> absPath(std::string_view p) {
  if (posixpath::isAbs(p)) return posixpath::clean(p);
  char buf[PATH_MAX];
  if (!::getcwd(buf, sizeof buf)) return fail(sysError("getwd", "."));
  return posixpath::join({buf, p});
}

OutFile::OutFile(OutFile&& o) noexcept
    : handle_(o.handle_),
      path_(std::move(o.path_)),
      offset_(o.offset_),
      flushedUpTo_(o.flushedUpTo_) {
  o.handle_ = -1;
}
OutFile& OutFile::operator=(OutFile&& o) noexcept {
  if (this != &o) {
    (void)close();
    handle_ = o.handle_;
    path_ = std::move(o.path_);
    offset_ = o.offset_;
    flushedUpTo_ = o.flushedUpTo_;
    o.handle_ = -1;
  }
  return *this;
}
OutFile::~OutFile() { (void)close(); }

namespace {
// O_TRUNC: create or truncate; O_EXCL: only a file that is not there yet.
Result<intptr_t> openForWriting(const std::string& path, int perm, int how) {
  if (auto e = fsfault::check(fsfault::Op::Create)) return fail(*e);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | how | O_CLOEXEC, perm);
  if (fd < 0) return fail(sysError("open", path));
  return fd;
}
}  // namespace

Result<OutFile> OutFile::create(const std::string& path, int perm) {
  auto fd = openForWriting(path, perm, O_TRUNC);
  if (!fd) return fail(fd.error());
  OutFile f;
  f.handle_ = *fd;
  return f;
}

namespace {
Error heldByAnother(const std::string& path) {
  return Error("open " + path + ": 另一个进程正在写入它", ErrorKind::Exists);
}

// flock belongs to the open file, not the process: a second open, even in
// this process, is refused as another process would be, and the kernel
// drops it with the last descriptor, however the process ends.
Result<bool> lockForWriting(int fd, const std::string& path) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return false;
    return fail(sysError("lock", path));
  }
  return true;
}
}  // namespace

Result<OutFile> OutFile::createNew(const std::string& path, int perm) {
  auto fd = openForWriting(path, perm, O_EXCL);
  if (!fd) return fail(fd.error());
  OutFile f;
  f.handle_ = *fd;
  // Between the create and the lock a takeOver may have got in first; the
  // file is then its writer's, and this one leaves it alone.
  auto locked = lockForWriting(static_cast<int>(*fd), path);
  if (!locked) return fail(locked.error());
  if (!*locked) return fail(heldByAnother(path));
  f.path_ = path;
  return f;
}

Result<OutFile> OutFile::takeOver(const std::string& path, int perm) {
  // A few rounds at most: each retry means another writer removed the file
  // between our open and our lock.
  for (int attempt = 0; attempt < 8; ++attempt) {
    if (auto e = fsfault::check(fsfault::Op::Create)) return fail(*e);
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, perm);
    if (fd < 0) return fail(sysError("open", path));
    OutFile f;
    f.handle_ = fd;
    auto locked = lockForWriting(fd, path);
    if (!locked) return fail(locked.error());
    if (!*locked) return fail(heldByAnother(path));
    // The lock is on the file we opened; it must still be the one at `path`
    // (a writer that gave up deletes its file while holding it).
    struct ::stat mine {};
    struct ::stat there {};
    if (::fstat(fd, &mine) != 0) return fail(sysError("stat", path));
    if (!S_ISREG(mine.st_mode)) return fail(sysError("open", path, EISDIR));
    if (::lstat(path.c_str(), &there) != 0 || there.st_ino != mine.st_ino ||
        there.st_dev != mine.st_dev) {
      continue;
    }
    if (::ftruncate(fd, 0) != 0) return fail(sysError("truncate", path));
    f.path_ = path;
    return f;
  }
  return fail(heldByAnother(path));
}

Status OutFile::moveTo(const std::string& to, bool replace) {
  auto s = replace ? renameReplace(path_, to) : renameNoReplace(path_, to);
  if (s) path_ = to;
  return s;
}

Status OutFile::discard() {
  if (handle_ < 0) return fail(Error("remove " + path_ + ": file is closed"));
  Status removed = removeFile(path_);
  (void)close();
  return removed;
}

Result<std::optional<ProcessLock>> ProcessLock::tryAcquire(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return fail(sysError("open", path));
  // flock belongs to this open file: a second open, even in this process,
  // is refused as another process would be.
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return std::optional<ProcessLock>();
    return fail(sysError("lock", path, err));
  }
  ProcessLock lock;
  lock.handle_ = fd;
  return std::optional<ProcessLock>(std::move(lock));
}

void ProcessLock::release() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

namespace {
// Large files start their write-back while they are still being written, so
// the final sync waits for the last few megabytes only, not for all of them.
constexpr int64_t kWritebackChunk = 8 << 20;
}  // namespace

Status OutFile::write(std::string_view data) {
  if (auto e = fsfault::check(fsfault::Op::Write)) return fail(*e);
  offset_ += static_cast<int64_t>(data.size());
  while (!data.empty()) {
    ssize_t n = ::write(static_cast<int>(handle_), data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(sysError("write", "file"));
    }
    if (n == 0) return fail("write: short write");
    data.remove_prefix(static_cast<size_t>(n));
  }
  if (offset_ - flushedUpTo_ >= kWritebackChunk) {
    // Only a hint: its failure shows up (if at all) in sync().
    (void)::sync_file_range(static_cast<int>(handle_), flushedUpTo_, offset_ - flushedUpTo_,
                            SYNC_FILE_RANGE_WRITE);
    flushedUpTo_ = offset_;
  }
  return ok();
}

Status OutFile::sync() {
  if (auto e = fsfault::check(fsfault::Op::Sync)) return fail(*e);
  if (::fsync(static_cast<int>(handle_)) != 0) return fail(sysError("sync", "file"));
  return ok();
}

Status OutFile::close() {
  if (handle_ < 0) return ok();
  int fd = static_cast<int>(handle_);
  handle_ = -1;
  // An injected failure still closes: the descriptor is gone either way.
  if (auto e = fsfault::check(fsfault::Op::Close)) {
    ::close(fd);
    return fail(*e);
  }
  if (::close(fd) != 0) return fail(sysError("close", "file"));
  return ok();
}

Result<HeldFile> HeldFile::open(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(sysError("open", path));
  HeldFile f;
  f.handle_ = fd;
  f.path_ = path;
  return f;
}

Status HeldFile::readAll(const std::function<void(std::string_view)>& sink) {
  if (handle_ < 0) return fail(Error("read " + path_ + ": file is closed"));
  char buf[65536];
  off_t at = 0;
  for (;;) {
    ssize_t n = ::pread(static_cast<int>(handle_), buf, sizeof buf, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(sysError("read", path_));
    }
    if (n == 0) return ok();
    sink(std::string_view(buf, static_cast<size_t>(n)));
    at += n;
  }
}

void HeldFile::close() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

}  // namespace qorin::platform
