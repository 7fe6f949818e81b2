/*
 * Checks that a callback sink hands events on intact and that their JSON matches exact strings,
 * which fixes key order, escaping and omitted fields byte for byte.
 */
#include "task/task.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorin::task {
namespace {

TEST(FuncSink, PassesEveryEventUnchanged) {
  std::vector<Event> got;
  FuncSink sink([&](Event e) { got.push_back(std::move(e)); });
  Event a{.TaskID = "t",
          .Type = "progress",
          .Stage = "download_progress",
          .State = "running",
          .Message = "正在下载 x",
          .Percent = 12.5,
          .BytesDone = 5,
          .BytesTotal = -1,
          .SpeedBPS = 9,
          .Error = "e",
          .Time = timefmt::TimePoint(std::chrono::seconds(1))};
  Sink& s = sink;
  s.Publish(a);
  s.Publish(Event{.Type = "retry"});
  ASSERT_EQ(got.size(), 2u);
  // Compared as JSON text; fields that are left out when empty, such as the message, count here
  // only because a gives them values.
  EXPECT_EQ(toJSON(got[0]), toJSON(a));
  EXPECT_EQ(got[1].Type, "retry");
}

// An empty task_id and an unset time are still written, the latter as year 1, while 1500 ms after
// the epoch becomes 00:00:01.5Z. A total of -1 is kept too.
TEST(EventJSON, OmitsEmptyFieldsKeepsOrderAndNegativeTotal) {
  struct Case {
    Event e;
    std::string want;
  } cases[] = {
      {Event{.TaskID = "a", .Type = "b"},
       R"({"task_id":"a","type":"b","time":"0001-01-01T00:00:00Z"})"},
      {Event{.Type = "progress",
             .Stage = "s",
             .Message = "<m>",
             .Percent = 50,
             .BytesDone = 1,
             .BytesTotal = -1,
             .SpeedBPS = 3,
             .Error = "x",
             .Time = timefmt::TimePoint(std::chrono::milliseconds(1500))},
       R"({"task_id":"","type":"progress","stage":"s","message":"\u003cm\u003e","percent":50,"bytes_done":1,)"
       R"("bytes_total":-1,"speed_bps":3,"error":"x","time":"1970-01-01T00:00:01.5Z"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(toJSON(c.e), c.want);
}

}  // namespace
}  // namespace qorin::task
