// config.dat is written by one program and read by the other: decryption of
// any bytes fails cleanly, and a record that decodes encodes to a record that
// decodes to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "backend/backend.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qorin::backend;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  (void)decrypt(in);  // anything from the disk: an error, never a crash
  auto sealed = encrypt(in);
  if (!sealed) abort();
  auto opened = decrypt(*sealed);
  if (!opened || *opened != in) abort();

  auto rec = decodeCached(in);
  if (!rec) return 0;
  const std::string text = encodeCached(*rec);
  auto again = decodeCached(text);
  if (!again) abort();
  if (encodeCached(*again) != text) abort();
  if (again->AppVersion != rec->AppVersion || again->VersionCode != rec->VersionCode) abort();
  if (again->FetchedAt != rec->FetchedAt || again->Config.has_value() != rec->Config.has_value())
    abort();
  return 0;
}
