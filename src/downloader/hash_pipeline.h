// SHA-256 of a stream on a thread of its own, fed with the very buffers the
// download reads into: the transfer and the digest then use two cores instead
// of taking turns on one.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/crypto.h"

namespace qorin::downloader {

class HashPipeline {
 public:
  HashPipeline(size_t buffers, size_t bufferSize);
  ~HashPipeline();
  HashPipeline(const HashPipeline&) = delete;
  HashPipeline& operator=(const HashPipeline&) = delete;

  // A buffer to read into; waits while every buffer is still being hashed.
  std::vector<char>& acquire();
  // Hands the last acquired buffer, holding n bytes, to the hashing thread.
  void submit(size_t n);
  // Waits for every submitted byte; the digest in lower-case hexadecimal.
  std::string finishHex();

 private:
  void run();

  std::vector<std::vector<char>> buffers_;
  std::deque<size_t> free_;
  std::deque<std::pair<size_t, size_t>> ready_;  // buffer index, byte count
  size_t current_ = 0;
  bool stop_ = false;
  bool idle_ = true;
  std::mutex mu_;
  std::condition_variable cv_;
  platform::crypto::SHA256 hash_;
  std::thread worker_;
};

}  // namespace qorin::downloader
