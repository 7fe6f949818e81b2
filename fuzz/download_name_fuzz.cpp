// Without an output path a download is saved under a name taken from the
// server's final URL: it is always a plain file name in the current folder,
// never a path, a parent folder or (on Windows) a device.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "downloader/downloader.h"
#include "platform/path.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qorin::downloader;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::string name = fileNameFromURL(in);
  if (name.empty() || name == "." || name == "..") abort();
  if (name.find_first_of("/\\:") != std::string::npos || name.find('\0') != std::string::npos)
    abort();
  if (!isPlainFileName(name, false)) abort();
  if (qorin::platform::posixpath::base(name) != name) abort();
  if (qorin::platform::winpath::base(name) != name && isPlainFileName(name, true)) abort();
  // The Windows rules only ever refuse more.
  if (isPlainFileName(in, true) && !isPlainFileName(in, false)) abort();
  return 0;
}
