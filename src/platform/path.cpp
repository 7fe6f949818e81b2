/*
 * Works on path text alone and never asks the file system, so links are not followed. The Windows
 * flavour first splits off a volume (a drive or a UNC share); both flavours let cleanRest resolve
 * the remaining elements. Their join and dir pass through clean, while base and ext read the text
 * as given. The unqualified functions at the end forward to the flavour chosen at build time.
 */
#include "platform/path.h"

#include "base/casefold.h"

namespace qorin::platform {

namespace {

// Lexical clean shared by both flavours: drops "." elements and empty
// elements, resolves ".." against earlier elements, keeps a rooted path rooted.
std::string cleanRest(std::string_view path, bool rooted, char sep, bool (*isSep)(char)) {
  // Views into path: no element is copied until the result is built.
  std::vector<std::string_view> out;
  size_t i = 0;
  size_t dotdotFloor = 0;  // elements before this index are leading ".." of a relative path
  while (i < path.size()) {
    while (i < path.size() && isSep(path[i])) ++i;
    size_t j = i;
    while (j < path.size() && !isSep(path[j])) ++j;
    std::string_view elem = path.substr(i, j - i);
    i = j;
    if (elem.empty() || elem == ".") continue;
    if (elem == "..") {
      // Only an element above the floor can be cancelled. "a/../../b" pops "a", keeps the second
      // ".." and raises the floor to 1, giving "../b". A rooted path drops the surplus "..", so
      // "/.." stays at "/".
      if (out.size() > dotdotFloor) {
        out.pop_back();
      } else if (!rooted) {
        out.push_back(elem);
        dotdotFloor = out.size();
      }
      continue;
    }
    out.push_back(elem);
  }
  std::string res;
  if (rooted) res += sep;
  for (size_t k = 0; k < out.size(); ++k) {
    if (k) res += sep;
    res.append(out[k]);
  }
  return res;
}

}  // namespace

namespace posixpath {

bool isSeparator(char c) { return c == '/'; }
bool isAbs(std::string_view p) { return !p.empty() && p[0] == '/'; }

std::string clean(std::string_view p) {
  if (p.empty()) return ".";
  std::string r = cleanRest(p, isAbs(p), '/', isSeparator);
  // A relative path can cancel out completely, as "a/.." does; "." still names the current folder
  // where empty text would not.
  return r.empty() ? "." : r;
}

std::string join(const std::vector<std::string_view>& parts) {
  std::string all;
  for (auto part : parts) {
    if (part.empty()) continue;
    // A part with its own leading slash doubles it here and clean removes that: "a" and "/b" give
    // "a/b", so a later rooted part does not restart the path.
    if (!all.empty()) all += '/';
    all.append(part);
  }
  return all.empty() ? "" : clean(all);
}

std::string base(std::string_view p) {
  if (p.empty()) return ".";
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  if (p == "/") return "/";
  auto pos = p.rfind('/');
  return std::string(pos == std::string_view::npos ? p : p.substr(pos + 1));
}

std::string dir(std::string_view p) {
  auto pos = p.rfind('/');
  // The slash stays in the text, so "/b" gives "/" and not ".". With a trailing slash, "a/b/"
  // gives "a/b".
  std::string_view d = pos == std::string_view::npos ? std::string_view() : p.substr(0, pos + 1);
  return clean(d);
}

std::string ext(std::string_view p) {
  for (size_t i = p.size(); i > 0; --i) {
    // A dot in a folder name is no extension: "a.b/c" has none.
    if (p[i - 1] == '/') break;
    if (p[i - 1] == '.') return std::string(p.substr(i - 1));
  }
  return "";
}

}  // namespace posixpath

namespace winpath {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Length of the prefix that ".." must never climb out of: 2 for "C:\a", 14 for
// "\\server\share\dir", 0 without a volume. Callers tell UNC from a drive by a length above 2.
size_t volumeNameLen(std::string_view p) {
  if (p.size() >= 2 && p[1] == ':' &&
      ((p[0] >= 'a' && p[0] <= 'z') || (p[0] >= 'A' && p[0] <= 'Z'))) {
    return 2;
  }
  // UNC: \\server\share
  if (p.size() >= 5 && isSeparator(p[0]) && isSeparator(p[1]) && !isSeparator(p[2]) &&
      p[2] != '.') {
    size_t n = 3;
    while (n < p.size() && !isSeparator(p[n])) ++n;
    // A server without a share is no volume.
    if (n >= p.size()) return 0;
    ++n;
    if (n < p.size() && isSeparator(p[n])) return 0;
    while (n < p.size() && !isSeparator(p[n])) ++n;
    return n;
  }
  return 0;
}

bool isAbs(std::string_view p) {
  const size_t v = volumeNameLen(p);
  if (v == 0) return false;
  if (v > 2) return true;  // UNC
  // "C:x" depends on the drive's current folder, and "\x", without a volume, on the current drive;
  // neither counts as absolute.
  return p.size() > 2 && isSeparator(p[2]);
}

std::string clean(std::string_view p) {
  const size_t v = volumeNameLen(p);
  std::string vol(p.substr(0, v));
  for (char& c : vol) {
    if (c == '/') c = '\\';
  }
  std::string_view rest = p.substr(v);
  if (rest.empty()) {
    if (v > 2) return vol;  // UNC root
    // "C:" means the current folder of that drive, not its root, hence "C:.". Empty input has no
    // volume and becomes ".".
    return vol + ".";
  }
  const bool rooted = isSeparator(rest[0]);
  std::string r = cleanRest(rest, rooted, '\\', isSeparator);
  if (r.empty()) r = ".";
  return vol + r;
}

std::string join(const std::vector<std::string_view>& parts) {
  std::string all;
  for (auto part : parts) {
    if (part.empty()) continue;
    // A second separator after a lone "\" would make "\", "a", "b" read as the UNC share "\\a\b".
    if (!all.empty() && !isSeparator(all.back())) all += '\\';
    all.append(part);
  }
  return all.empty() ? "" : clean(all);
}

std::string base(std::string_view p) {
  if (p.empty()) return ".";
  p = p.substr(volumeNameLen(p));
  while (!p.empty() && isSeparator(p.back())) p.remove_suffix(1);
  // Both "C:" and "C:\" end up here, as the volume is already cut off.
  if (p.empty()) return "\\";
  size_t i = p.size();
  while (i > 0 && !isSeparator(p[i - 1])) --i;
  return std::string(p.substr(i));
}

std::string dir(std::string_view p) {
  const size_t v = volumeNameLen(p);
  // The scan stops at the volume, so a share name is never taken for the last element. "C:\a\b"
  // leaves "\a\" to clean, which gives "C:\a".
  size_t i = p.size();
  while (i > v && !isSeparator(p[i - 1])) --i;
  std::string d = clean(p.substr(v, i - v));
  // Appending "." to a bare share would change the share's name.
  if (d == "." && v > 2) return std::string(p.substr(0, v));
  return std::string(p.substr(0, v)) + d;
}

std::string ext(std::string_view p) {
  for (size_t i = p.size(); i > 0; --i) {
    if (isSeparator(p[i - 1])) break;
    if (p[i - 1] == '.') return std::string(p.substr(i - 1));
  }
  return "";
}

}  // namespace winpath

std::string joinPath(const std::vector<std::string_view>& parts) { return nativepath::join(parts); }
std::string cleanPath(std::string_view p) { return nativepath::clean(p); }
std::string baseName(std::string_view p) { return nativepath::base(p); }
std::string dirName(std::string_view p) { return nativepath::dir(p); }
bool isAbsPath(std::string_view p) { return nativepath::isAbs(p); }

bool samePath(std::string_view a, std::string_view b) {
  // Cleaning first evens out trailing separators and, on Windows, the two kinds of slash.
  const std::string ca = cleanPath(a), cb = cleanPath(b);
  if constexpr (kWindowsPaths) return casefold::equalFold(ca, cb);
  return ca == cb;
}

std::string toSlash(std::string_view p) {
  std::string out(p);
  // Elsewhere a backslash is an ordinary file-name character and has to stay.
  if constexpr (kWindowsPaths) {
    for (char& c : out) {
      if (c == '\\') c = '/';
    }
  }
  return out;
}

}  // namespace qorin::platform
