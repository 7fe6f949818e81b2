/*
 * Serves bytes from a string in memory and cuts the input of a Reader into lines of limited
 * length.
 */
#include "base/io.h"

#include <algorithm>
#include <cstring>

namespace qorin {

Result<size_t> StringReader::read(char* buf, size_t n) {
  // At the end of the data k is 0, which readers report as end of input.
  const size_t k = std::min(n, data_.size() - pos_);
  std::memcpy(buf, data_.data() + pos_, k);
  pos_ += k;
  return k;
}

LineResult readLine(Reader& r, size_t maxLen) {
  LineResult res{LineResult::Line, {}, {}};
  for (;;) {
    char c;
    auto n = r.read(&c, 1);
    if (!n) {
      res.status = LineResult::ReadError;
      res.error = n.error();
      return res;
    }
    if (*n == 0) {
      if (res.line.empty()) res.status = LineResult::Eof;
      return res;
    }
    if (c == '\n') return res;
    // Checked after the line break, so a line of exactly maxLen bytes passes. The byte that
    // exceeds the limit is already consumed and is dropped.
    if (res.line.size() >= maxLen) {
      res.status = LineResult::TooLong;
      return res;
    }
    res.line += c;
  }
}

}  // namespace qorin
