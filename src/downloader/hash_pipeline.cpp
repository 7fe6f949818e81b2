#include "downloader/hash_pipeline.h"

namespace qorin::downloader {

HashPipeline::HashPipeline(size_t buffers, size_t bufferSize)
    : buffers_(buffers, std::vector<char>(bufferSize)) {
  for (size_t i = 0; i < buffers; ++i) free_.push_back(i);
  worker_ = std::thread([this] { run(); });
}

HashPipeline::~HashPipeline() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  worker_.join();
}

std::vector<char>& HashPipeline::acquire() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [this] { return !free_.empty(); });
  current_ = free_.front();
  free_.pop_front();
  return buffers_[current_];
}

void HashPipeline::submit(size_t n) {
  {
    std::lock_guard lock(mu_);
    ready_.emplace_back(current_, n);
  }
  cv_.notify_all();
}

std::string HashPipeline::finishHex() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [this] { return ready_.empty() && idle_; });
  return hash_.finishHex();
}

void HashPipeline::run() {
  std::unique_lock lock(mu_);
  for (;;) {
    cv_.wait(lock, [this] { return stop_ || !ready_.empty(); });
    if (stop_) return;
    auto [index, n] = ready_.front();
    ready_.pop_front();
    idle_ = false;
    lock.unlock();
    hash_.update(std::string_view(buffers_[index].data(), n));
    lock.lock();
    idle_ = true;
    free_.push_back(index);
    cv_.notify_all();
  }
}

}  // namespace qorin::downloader
