// File-path text rules. Both flavours are plain functions so they can be
// tested on any build; the unqualified ones follow the target OS.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace qorin::platform {

namespace winpath {
std::string clean(std::string_view p);
std::string join(const std::vector<std::string_view>& parts);
std::string base(std::string_view p);
std::string dir(std::string_view p);
std::string ext(std::string_view p);
bool isAbs(std::string_view p);
size_t volumeNameLen(std::string_view p);
bool isSeparator(char c);
}  // namespace winpath

namespace posixpath {
std::string clean(std::string_view p);
std::string join(const std::vector<std::string_view>& parts);
std::string base(std::string_view p);
std::string dir(std::string_view p);
std::string ext(std::string_view p);
bool isAbs(std::string_view p);
bool isSeparator(char c);
}  // namespace posixpath

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
inline constexpr char kPathListSeparator = ';';
inline constexpr bool kWindowsPaths = true;
namespace nativepath = winpath;
#else
inline constexpr char kPathSeparator = '/';
inline constexpr char kPathListSeparator = ':';
inline constexpr bool kWindowsPaths = false;
namespace nativepath = posixpath;
#endif

// Joined with the OS separator and cleaned; empty parts are skipped.
std::string joinPath(const std::vector<std::string_view>& parts);
inline std::string joinPath(std::string_view a, std::string_view b) { return joinPath({a, b}); }
std::string cleanPath(std::string_view p);
std::string baseName(std::string_view p);  // last element; "." for empty
std::string dirName(std::string_view p);
bool isAbsPath(std::string_view p);
// Whether two paths name the same place, by text after cleaning: Windows
// names do not differ by letter case.
bool samePath(std::string_view a, std::string_view b);
// Windows separators turned into forward slashes; unchanged elsewhere.
std::string toSlash(std::string_view p);
// Against the current folder, cleaned (Windows: the system's full-path rules).
Result<std::string> absPath(std::string_view p);

}  // namespace qorin::platform
