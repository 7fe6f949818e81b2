/*
 * Builds the JSON text of an event member by member.
 */
#include "task/task.h"

#include "base/json.h"

namespace qorin::task {

std::string toJSON(const Event& e) {
  json::Ordered o;
  o["task_id"] = e.TaskID;
  o["type"] = e.Type;
  if (!e.Stage.empty()) o["stage"] = e.Stage;
  if (!e.State.empty()) o["state"] = e.State;
  if (!e.Message.empty()) o["message"] = e.Message;
  // Zero counts as empty, so an event at 0 percent has no percent key, while a negative
  // bytes_total is still written.
  if (e.Percent != 0) o["percent"] = e.Percent;
  if (e.BytesDone != 0) o["bytes_done"] = e.BytesDone;
  if (e.BytesTotal != 0) o["bytes_total"] = e.BytesTotal;
  if (e.SpeedBPS != 0) o["speed_bps"] = e.SpeedBPS;
  if (!e.Error.empty()) o["error"] = e.Error;
  o["time"] = e.Time ? timefmt::rfc3339NanoUTC(*e.Time) : std::string("0001-01-01T00:00:00Z");
  return json::encode(o);
}

}  // namespace qorin::task
