#include <windows.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/fs.h"
#include "platform/fs_fault.h"
#include "platform/path.h"
#include "platform/win32_util.h"

namespace qorin::platform {

using win32::lastError;
using win32::narrow;
using win32::wide;

Result<std::string> readFile(const std::string& path) {
  if (auto e = fsfault::check(fsfault::Op::Read)) return fail(*e);
  win32::Handle h(CreateFileW(wide(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) return fail(lastError("open " + path));
  std::string data;
  char buf[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(h.get(), buf, sizeof buf, &n, nullptr)) return fail(lastError("read " + path));
    if (n == 0) break;
    data.append(buf, n);
  }
  return data;
}

Result<FileInfo> stat(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA fa{};
  if (!GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &fa)) {
    return fail(lastError("stat " + path));
  }
  if (fa.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    // Follow the link: open the target and ask it.
    win32::Handle h(CreateFileW(wide(path).c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.valid()) return fail(lastError("stat " + path));
    BY_HANDLE_FILE_INFORMATION bi{};
    if (!GetFileInformationByHandle(h.get(), &bi)) return fail(lastError("stat " + path));
    const bool isDir = bi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    return FileInfo{isDir, !isDir,
                    static_cast<int64_t>((uint64_t{bi.nFileSizeHigh} << 32) | bi.nFileSizeLow),
                    (bi.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0};
  }
  const bool isDir = fa.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
  return FileInfo{isDir, !isDir,
                  static_cast<int64_t>((uint64_t{fa.nFileSizeHigh} << 32) | fa.nFileSizeLow),
                  (fa.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0};
}

Result<std::vector<DirEntry>> readDir(const std::string& path) {
  // The folder is taken literally: its name may hold "[", "*" or "?".
  std::wstring pattern = wide(path);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW fd{};
  HANDLE h =
      FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) return fail(lastError("open " + path));
  std::vector<DirEntry> out;
  do {
    std::string name = narrow(fd.cFileName);
    if (name == "." || name == "..") continue;
    const bool link = (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    out.push_back({name, (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !link, link});
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return out;
}

Status mkdirAll(const std::string& path, int perm) {
  if (path.empty()) return ok();
  auto st = stat(path);
  if (st) {
    if (st->isDir) return ok();
    return fail("mkdir " + path + ": 同名文件已存在");
  }
  const std::string parent = winpath::dir(path);
  if (parent != path && parent != "." && winpath::clean(parent) != winpath::clean(path)) {
    if (auto s = mkdirAll(parent, perm); !s) return s;
  }
  if (auto e = fsfault::check(fsfault::Op::Mkdir)) return fail(*e);
  if (!CreateDirectoryW(wide(path).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    return fail(lastError("mkdir " + path));
  }
  return ok();
}

Status removeFile(const std::string& path) {
  if (!DeleteFileW(wide(path).c_str())) return fail(lastError("remove " + path));
  return ok();
}

Status renameReplace(const std::string& from, const std::string& to) {
  if (auto e = fsfault::check(fsfault::Op::Rename)) return fail(*e);
  if (!MoveFileExW(wide(from).c_str(), wide(to).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return fail(lastError("rename " + from + " " + to));
  }
  return ok();
}

Status renameNoReplace(const std::string& from, const std::string& to) {
  if (auto e = fsfault::check(fsfault::Op::Rename)) return fail(*e);
  if (!MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_WRITE_THROUGH)) {
    return fail(lastError("rename " + from + " " + to));
  }
  return ok();
}

Result<std::string> writeTarget(const std::string& path) {
  const std::wstring w = wide(path);
  const DWORD attrs = GetFileAttributesW(w.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return path;
    return fail(lastError("stat " + path, code));
  }
  if (attrs & FILE_ATTRIBUTE_DIRECTORY) return path;
  // Opening without FILE_FLAG_OPEN_REPARSE_POINT follows the whole chain;
  // the system then names the file it arrived at. Asked for plain files too:
  // Wine shows a Unix symbolic link as a plain file but resolves it here.
  const bool link = (attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  auto unresolved = [&](DWORD code) -> Result<std::string> {
    if (!link) return path;
    return fail(Error("无法写入 " + path + "：它是一个链接，但找不到它指向的文件（" +
                      win32::systemMessage(code) +
                      "）；为免破坏链接未作修改，请修复或删除这个链接后重试"));
  };
  win32::Handle h(CreateFileW(w.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) return unresolved(GetLastError());
  std::wstring buf(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(h.get(), buf.data(), static_cast<DWORD>(buf.size()),
                                      VOLUME_NAME_DOS);
  if (n >= buf.size()) {
    buf.resize(n + 1);
    n = GetFinalPathNameByHandleW(h.get(), buf.data(), static_cast<DWORD>(buf.size()),
                                  VOLUME_NAME_DOS);
  }
  if (n == 0 || n >= buf.size()) return unresolved(GetLastError());
  buf.resize(n);
  // "\\?\C:\x" -> "C:\x", "\\?\UNC\srv\share" -> "\\srv\share".
  if (buf.starts_with(L"\\\\?\\UNC\\")) {
    buf = L"\\\\" + buf.substr(8);
  } else if (buf.starts_with(L"\\\\?\\")) {
    buf = buf.substr(4);
  }
  return narrow(buf);
}

bool entryExists(const std::string& path) {
  // The attributes of a link itself: a link whose target is gone still counts.
  return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

Status chmod(const std::string&, int) { return ok(); }

Result<std::string> absPath(std::string_view p) {
  std::wstring w = wide(p.empty() ? "." : p);
  DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  if (n == 0) return fail(lastError("abs " + std::string(p)));
  std::wstring buf(n, L'\0');
  n = GetFullPathNameW(w.c_str(), n, buf.data(), nullptr);
  if (n == 0) return fail(lastError("abs " + std::string(p)));
  buf.resize(n);
  return winpath::clean(narrow(buf));
}

OutFile::OutFile(OutFile&& o) noexcept : handle_(o.handle_), path_(std::move(o.path_)) {
  o.handle_ = -1;
}
OutFile& OutFile::operator=(OutFile&& o) noexcept {
  if (this != &o) {
    (void)close();
    handle_ = o.handle_;
    path_ = std::move(o.path_);
    o.handle_ = -1;
  }
  return *this;
}
OutFile::~OutFile() { (void)close(); }

namespace {
// CREATE_ALWAYS: create or truncate; CREATE_NEW: only a file that is not
// there yet.
Result<intptr_t> openForWriting(const std::string& path, DWORD how) {
  if (auto e = fsfault::check(fsfault::Op::Create)) return fail(*e);
  HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                         nullptr, how, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(lastError("open " + path));
  return reinterpret_cast<intptr_t>(h);
}
}  // namespace

Result<OutFile> OutFile::create(const std::string& path, int) {
  auto h = openForWriting(path, CREATE_ALWAYS);
  if (!h) return fail(h.error());
  OutFile f;
  f.handle_ = *h;
  return f;
}

namespace {
// Shared for reading only, and with the right to rename and delete it
// through this very handle: while it is open, any other open for writing,
// renaming or deleting fails with a sharing violation, and when the process
// ends, however it ends, the system closes it and the file is free again.
Result<intptr_t> openHeld(const std::string& path, DWORD how) {
  if (auto e = fsfault::check(fsfault::Op::Create)) return fail(*e);
  HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, how,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) {
      return fail(Error("open " + path + ": 另一个进程正在写入它", ErrorKind::Exists));
    }
    return fail(lastError("open " + path, code));
  }
  return reinterpret_cast<intptr_t>(h);
}

// The name the handle's rename wants: absolute, in the system's own form
// ("\??\C:\dir\name").
Result<std::wstring> ntPath(const std::string& path) {
  auto abs = absPath(path);
  if (!abs) return fail(abs.error());
  std::wstring w = wide(*abs);
  for (auto& c : w) {
    if (c == L'/') c = L'\\';
  }
  if (w.starts_with(L"\\\\?\\")) return L"\\??\\" + w.substr(4);
  if (w.starts_with(L"\\\\")) return L"\\??\\UNC\\" + w.substr(2);
  return L"\\??\\" + w;
}
}  // namespace

Result<OutFile> OutFile::createNew(const std::string& path, int) {
  auto h = openHeld(path, CREATE_NEW);
  if (!h) return fail(h.error());
  OutFile f;
  f.handle_ = *h;
  f.path_ = path;
  return f;
}

Result<OutFile> OutFile::takeOver(const std::string& path, int) {
  // The attributes first: a link or folder at the name is not a part file of
  // ours, and opening it would follow it or fail less clearly.
  const DWORD attrs = GetFileAttributesW(wide(path).c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES &&
      (attrs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    return fail(Error("open " + path + ": 不是普通文件", ErrorKind::Exists));
  }
  // CREATE_ALWAYS empties an existing file only once the open, and with it
  // the sharing check, has succeeded: a held file is never touched.
  auto h = openHeld(path, CREATE_ALWAYS);
  if (!h) return fail(h.error());
  OutFile f;
  f.handle_ = *h;
  f.path_ = path;
  return f;
}

Status OutFile::moveTo(const std::string& to, bool replace) {
  if (handle_ == -1) return fail(Error("rename " + path_ + ": file is closed"));
  if (auto e = fsfault::check(fsfault::Op::Rename)) return fail(*e);
  auto target = ntPath(to);
  if (!target) return fail(target.error());
  const size_t nameBytes = target->size() * sizeof(wchar_t);
  std::vector<char> buf(sizeof(FILE_RENAME_INFO) + nameBytes);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buf.data());
  info->ReplaceIfExists = replace ? TRUE : FALSE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(nameBytes);
  std::memcpy(buf.data() + offsetof(FILE_RENAME_INFO, FileName), target->data(), nameBytes);
  // Renamed through the open handle, so the file is held from its first
  // byte to its final name without a moment in which another could take it.
  if (!SetFileInformationByHandle(reinterpret_cast<HANDLE>(handle_), FileRenameInfo, info,
                                  static_cast<DWORD>(buf.size()))) {
    return fail(lastError("rename " + path_ + " " + to));
  }
  path_ = to;
  return ok();
}

Status OutFile::discard() {
  if (handle_ == -1) return fail(Error("remove " + path_ + ": file is closed"));
  FILE_DISPOSITION_INFO info{};
  info.DeleteFile = TRUE;
  Status removed = ok();
  if (!SetFileInformationByHandle(reinterpret_cast<HANDLE>(handle_), FileDispositionInfo, &info,
                                  sizeof info)) {
    removed = fail(lastError("remove " + path_));
  }
  (void)close();
  return removed;
}

Result<std::optional<ProcessLock>> ProcessLock::tryAcquire(const std::string& path) {
  // Shared with nobody: a second open anywhere fails with a sharing
  // violation until this handle is closed, by us or by the process's end.
  HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) {
      return std::optional<ProcessLock>();
    }
    return fail(lastError("lock " + path, code));
  }
  ProcessLock lock;
  lock.handle_ = reinterpret_cast<intptr_t>(h);
  return std::optional<ProcessLock>(std::move(lock));
}

void ProcessLock::release() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
}

Status OutFile::write(std::string_view data) {
  if (auto e = fsfault::check(fsfault::Op::Write)) return fail(*e);
  while (!data.empty()) {
    DWORD chunk = data.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(data.size());
    DWORD n = 0;
    if (!WriteFile(reinterpret_cast<HANDLE>(handle_), data.data(), chunk, &n, nullptr)) {
      return fail(lastError("write"));
    }
    if (n == 0) return fail("write: short write");
    data.remove_prefix(n);
  }
  return ok();
}

Status OutFile::sync() {
  if (auto e = fsfault::check(fsfault::Op::Sync)) return fail(*e);
  if (!FlushFileBuffers(reinterpret_cast<HANDLE>(handle_))) return fail(lastError("sync"));
  return ok();
}

Status OutFile::close() {
  if (handle_ == -1) return ok();
  HANDLE h = reinterpret_cast<HANDLE>(handle_);
  handle_ = -1;
  // An injected failure still closes: the handle is gone either way.
  if (auto e = fsfault::check(fsfault::Op::Close)) {
    CloseHandle(h);
    return fail(*e);
  }
  if (!CloseHandle(h)) return fail(lastError("close"));
  return ok();
}

Result<HeldFile> HeldFile::open(const std::string& path) {
  // Sharing read only: while this handle lives, opening the file for
  // writing, renaming or deleting it fails with a sharing violation.
  HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(lastError("open " + path));
  HeldFile f;
  f.handle_ = reinterpret_cast<intptr_t>(h);
  f.path_ = path;
  return f;
}

Status HeldFile::readAll(const std::function<void(std::string_view)>& sink) {
  if (handle_ == -1) return fail(Error("read " + path_ + ": file is closed"));
  HANDLE h = reinterpret_cast<HANDLE>(handle_);
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(h, start, nullptr, FILE_BEGIN)) return fail(lastError("seek " + path_));
  char buf[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(h, buf, sizeof buf, &n, nullptr)) return fail(lastError("read " + path_));
    if (n == 0) return ok();
    sink(std::string_view(buf, n));
  }
}

void HeldFile::close() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
}

}  // namespace qorin::platform
