// Fetches one file from an ordered list of alternative sources: each source
// is tried once, the body goes to NAME.part while it is hashed, and only a
// verified file is renamed to its final name.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/cancel.h"
#include "base/error.h"
#include "platform/fs.h"
#include "platform/http.h"
#include "task/task.h"

namespace qorin::downloader {

struct Source {
  std::string Name;
  std::string URL;
  std::string SHA256;  // hexadecimal, any case; empty: no comparison
  int64_t Size = 0;    // exact length in bytes; 0: no comparison
  // The bytes the file must start with (a program's "MZ"); a source that
  // answers with anything else, such as an error page, has failed.
  std::string Prefix;
  // > 0: a body longer than this is refused, and the transfer stops before
  // any byte beyond it is written. A body is never longer than the size its
  // server announced either.
  int64_t MaxBytes = 0;
};

struct Outcome {
  std::string path;
  std::string source;
  int64_t bytes = 0;
  std::string sha256;  // lower-case hexadecimal
  // The finished file, held open since its digest was taken from it: while
  // this lives, nobody can write, replace or delete it (Windows), so the
  // file a caller runs is the file that was checked. Closing it (or letting
  // the outcome go) releases it.
  platform::HeldFile held;
};

using Callback = std::function<void(task::Event)>;

inline constexpr std::chrono::seconds kDefaultTimeout{600};
inline constexpr size_t kReadBuffer = 65536;
inline constexpr std::chrono::milliseconds kProgressSpacing{250};
inline constexpr size_t kErrorBodyDrain = 4096;
inline constexpr char kFallbackName[] = "download.bin";
inline constexpr char kPartSuffix[] = ".part";

// `client` may be null: then one is made with `timeout` (600 s when zero or
// negative) as its limit for connecting and the headers and, after them, for
// each silence of the body.
Result<Outcome> Download(const Context& ctx, std::string_view outPath,
                         std::chrono::milliseconds timeout, const std::vector<Source>& sources,
                         const platform::http::Client* client, const Callback& onEvent);

Status validateURL(std::string_view raw);
Result<Outcome> downloadOne(const Context& ctx, const platform::http::Client& client,
                            std::string_view outPath, const Callback& onEvent, const Source& src);

// The file name to save under when no output path is given: the decoded last
// element of the URL's path (trailing separators, also encoded ones, dropped),
// or "download.bin" when that is empty, starts with "." (a hidden file of the
// user's) or is not a plain file name of this platform (a name that could
// leave the current folder or name a device). The caller still picks a free
// variant of it, so an existing file is never replaced.
std::string fileNameFromURL(std::string_view finalURL);
// The same test, exposed for both platforms' rules.
bool isPlainFileName(std::string_view name, bool windowsRules);

}  // namespace qorin::downloader
