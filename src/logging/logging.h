// The desktop program's daily log files: one plain UTF-8 file per local
// calendar day under the data folder, only ever appended to.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/append_file.h"
#include "base/timefmt.h"

namespace qorin::logging {

struct Day {
  int year, month, day;
};

// The folder of the log files: <home>/.qorin/logs.
Result<std::string> Dir();

// "qorin-2026-10-24.log".
std::string fileName(Day day);

// The calendar day `days` days before `day`, month and year carried over.
Day daysBefore(Day day, int days);

// Deletes the log files older than the five days before `today`. Other
// entries of the folder are never touched; errors are ignored.
void cleanup(const std::string& folder, Day today);
void cleanup(const std::string& folder);  // today in local time

// One "HH:MM:SS text\r\n" line.
std::string formatLine(const timefmt::LocalTime& at, std::string_view text);

// A log file opened for appending. Each writeLine is a single write call, so
// lines of several writers interleave whole. Writes of this process are also
// serialised: under Wine, appends made at the same moment through one or
// two handles were seen to land on the same offset and tear lines apart.
class File {
 public:
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  static Result<std::unique_ptr<File>> openAppend(const std::string& path);
  // Writes "HH:MM:SS text\r\n" stamped with the local time now.
  Status writeLine(std::string_view text);
  Status write(std::string_view data);

 private:
  explicit File(platform::AppendFile file) : file_(std::move(file)) {}
  platform::AppendFile file_;
};

// The path of today's log file, which may not exist yet.
Result<std::string> todayPath();

// Today's log file, after creating the folder (0700) and removing expired
// files. The caller owns the handle.
Result<std::unique_ptr<File>> Open();

}  // namespace qorin::logging
