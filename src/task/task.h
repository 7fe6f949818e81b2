// Progress events of long-running work and their receiver. Events travel in
// memory, synchronously, on the producer's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/timefmt.h"

namespace qorin::task {

// A task state; no producer sets one yet.
using State = std::string;

struct Event {
  std::string TaskID;
  std::string Type;
  std::string Stage;
  task::State State;
  std::string Message;
  double Percent = 0;
  int64_t BytesDone = 0;
  int64_t BytesTotal = 0;  // 0 or negative: size not announced
  int64_t SpeedBPS = 0;
  std::string Error;
  // Unset is the zero time (year 1), which nanoseconds since 1970 cannot hold.
  std::optional<timefmt::TimePoint> Time;
};

// The serialised form: keys in field order, empty fields left out apart from
// task_id, type and time.
std::string toJSON(const Event& e);

class Sink {
 public:
  virtual ~Sink() = default;
  virtual void Publish(Event e) = 0;
};

class FuncSink : public Sink {
 public:
  explicit FuncSink(std::function<void(Event)> fn) : fn_(std::move(fn)) {}
  void Publish(Event e) override { fn_(std::move(e)); }

 private:
  std::function<void(Event)> fn_;
};

}  // namespace qorin::task
