// Files and folders. Paths are UTF-8; permission bits apply on POSIX and are
// ignored on Windows, where the profile folders are already the user's own.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/crypto.h"

namespace qorin::platform {

struct FileInfo {
  bool isDir = false;
  bool isRegular = false;
  int64_t size = 0;
  bool readOnly = false;  // nobody may write it (Windows: the read-only attribute)
};

struct DirEntry {
  std::string name;
  bool isDir = false;  // without following links
  bool isSymlink = false;
};

// Errors carry ErrorKind::NotFound when the file or folder does not exist.
Result<std::string> readFile(const std::string& path);
Result<FileInfo> stat(const std::string& path);  // follows links
bool fileExists(const std::string& path);        // exists and is not a folder
bool dirExists(const std::string& path);
Result<std::vector<DirEntry>> readDir(const std::string& path);

// Creates or truncates `path` and writes `data` in place.
Status writeFile(const std::string& path, std::string_view data, int perm = 0600);
// Where a new version of `path` has to go: the file a link at `path` leads
// to (through every link on the way; on Windows any reparse point), so the
// link the user made stays a link; `path` itself when it is no link or does
// not exist yet. A link whose target cannot be found is an error, for
// putting a plain file in its place would cut it.
Result<std::string> writeTarget(const std::string& path);
// Writes NAME.tmp (complete and flushed) and renames it over NAME, so a crash
// never leaves half a file. A failed rename leaves NAME.tmp behind; any
// earlier failure leaves nothing of this call. A link at NAME is written
// through (see writeTarget).
Status writeFileAtomic(const std::string& path, std::string_view data, int perm = 0600);
// The first half of writeFileAtomic: `data` goes to a new file of this writer
// alone (NAME.<random>.tmp), flushed, which is then renamed to NAME.tmp.
// Returns NAME.tmp, which therefore only ever holds a whole document, even
// while several processes write NAME at once. On failure nothing remains.
Result<std::string> writeTempSibling(const std::string& path, std::string_view data,
                                     int perm = 0600);
// The second half: NAME.tmp renamed over NAME. NAME.tmp already gone means a
// concurrent writer moved a whole document, written after ours was placed,
// over NAME: the last writer won, which counts as done.
Status replaceWithTemp(const std::string& tmp, const std::string& path);
Status mkdirAll(const std::string& path, int perm = 0700);
Status removeFile(const std::string& path);
// Renames over an existing target (replacing it).
Status renameReplace(const std::string& from, const std::string& to);
// Renames only while nothing is at `to`; otherwise an error of kind Exists.
Status renameNoReplace(const std::string& from, const std::string& to);
// Something is at `path`: a file, a folder, or a link even if it leads nowhere.
bool entryExists(const std::string& path);
Status chmod(const std::string& path, int perm);

// Against the current folder, cleaned (Windows: the system's full-path rules).
Result<std::string> absPath(std::string_view p);

// A file opened for streaming writes (downloads).
class OutFile {
 public:
  OutFile() = default;
  OutFile(OutFile&&) noexcept;
  OutFile& operator=(OutFile&&) noexcept;
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;
  ~OutFile();

  static Result<OutFile> create(const std::string& path, int perm = 0600);  // create or truncate

  // The two below open a file that this writer holds while it is open: no
  // other writer of these two can open it (on Windows nobody may write,
  // rename or delete it; others may only read). The system lets the hold go
  // when the process ends, however it ends, so a file left by a run that was
  // killed is told apart from one still being written.
  //
  // Only a file that does not exist yet (not even as a dangling link) is
  // created; otherwise an error of kind Exists. Two writers can never end up
  // sharing one file.
  static Result<OutFile> createNew(const std::string& path, int perm = 0600);
  // Creates the file, or empties and takes over one that nobody holds (left
  // by a writer that ended). One still held is an error of kind Exists and
  // stays as it is; so does anything but a plain file (a link, a folder).
  static Result<OutFile> takeOver(const std::string& path, int perm = 0600);
  // Renames the held file to `to`, holding it throughout. Without `replace`
  // an existing `to` is an error of kind Exists.
  Status moveTo(const std::string& to, bool replace);
  // Deletes the held file while still holding it (no other writer can have
  // taken it over in between), then closes it.
  Status discard();

  Status write(std::string_view data);  // all of it, or an error
  Status sync();                        // flush to stable storage
  Status close();                       // a second close is harmless

 private:
  intptr_t handle_ = -1;
  std::string path_;         // where it is now (held files)
  int64_t offset_ = 0;       // bytes written so far
  int64_t flushedUpTo_ = 0;  // write-back already started up to here
};

// A lock between processes, taken on the file `path` (created when missing)
// and held while the object lives. The system lets it go when the process
// ends, however it ends, so a crash never leaves it taken.
class ProcessLock {
 public:
  ProcessLock() = default;
  ProcessLock(ProcessLock&&) noexcept;
  ProcessLock& operator=(ProcessLock&&) noexcept;
  ProcessLock(const ProcessLock&) = delete;
  ProcessLock& operator=(const ProcessLock&) = delete;
  ~ProcessLock();

  // nullopt: someone else (this process included) holds it.
  static Result<std::optional<ProcessLock>> tryAcquire(const std::string& path);
  bool held() const;

 private:
  void release();
  intptr_t handle_ = -1;
};

// A file held open for reading so that, until it is closed, nobody can
// change, replace or delete it: on Windows others may only read it. POSIX
// has no such lock; there it is a plain read-only descriptor. This lets a
// file be checked and then handed to another program unchanged.
class HeldFile {
 public:
  HeldFile() = default;
  HeldFile(HeldFile&&) noexcept;
  HeldFile& operator=(HeldFile&&) noexcept;
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  ~HeldFile();

  static Result<HeldFile> open(const std::string& path);
  // The whole content from its start, in pieces, to `sink`.
  Status readAll(const std::function<void(std::string_view)>& sink);
  // The SHA-256 of the content as it is now: a file checked this way is, for
  // as long as it stays held, the file that will be run.
  Result<std::array<uint8_t, crypto::kSHA256Size>> sha256();
  void close();

 private:
  intptr_t handle_ = -1;
  std::string path_;
};

}  // namespace qorin::platform
