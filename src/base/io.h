// Byte streams the commands read from and write to. Commands take these
// instead of the process's streams so tests can capture and feed them.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

#include "base/error.h"

namespace qorin {

class Writer {
 public:
  virtual ~Writer() = default;
  virtual Status write(std::string_view data) = 0;
  // True when this writer is the process's own standard output, so a child
  // process can be handed that stream directly.
  virtual bool isProcessStdout() const { return false; }
};

class Reader {
 public:
  virtual ~Reader() = default;
  // Reads at most n bytes; 0 means end of input.
  virtual Result<size_t> read(char* buf, size_t n) = 0;
};

class StringWriter : public Writer {
 public:
  Status write(std::string_view data) override {
    std::lock_guard lock(mu_);
    out_.append(data);
    return ok();
  }
  std::string str() const {
    std::lock_guard lock(mu_);
    return out_;
  }

 private:
  mutable std::mutex mu_;
  std::string out_;
};

class StringReader : public Reader {
 public:
  explicit StringReader(std::string data) : data_(std::move(data)) {}
  Result<size_t> read(char* buf, size_t n) override;
  size_t consumed() const { return pos_; }

 private:
  std::string data_;
  size_t pos_ = 0;
};

// Reads one line up to "\n" without reading past it (byte by byte), so a
// later prompt in the same run reads the next line of the same input. The
// "\n" is not included; a last line without "\n" counts. Returns nullopt-like
// error states through LineResult.
struct LineResult {
  enum Status { Line, Eof, TooLong, ReadError } status;
  std::string line;
  Error error;  // for ReadError
};
LineResult readLine(Reader& r, size_t maxLen);

}  // namespace qorin
