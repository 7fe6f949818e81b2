/*
 * Keeps one log file per local calendar day under the data folder and appends time-stamped lines
 * to it. Opening resolves the folder, creates it, drops expired files and then opens the file
 * named for the day. The date lives in the file name, so expiry needs no timestamps, just a
 * comparison of names. Errors travel back to the caller as results, except in cleanup, which
 * carries on without them.
 */
#include "logging/logging.h"

#include <chrono>
#include <mutex>

#include <fmt/format.h>

#include "platform/localtime.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/path.h"

namespace qorin::logging {

namespace {

constexpr int kKeptDaysBeforeToday = 5;

Day today() {
  auto t = platform::toLocal(timefmt::now());
  return Day{t.year, t.month, t.day};
}

bool isLogName(std::string_view name) {
  return name.starts_with("qorin-") && name.ends_with(".log");
}

}  // namespace

Result<std::string> Dir() {
  auto data = platform::dataDir();
  if (!data) return fail(data.error());
  return platform::joinPath(*data, "logs");
}

std::string fileName(Day day) {
  return fmt::format("qorin-{:04d}-{:02d}-{:02d}.log", day.year, day.month, day.day);
}

Day daysBefore(Day day, int days) {
  using namespace std::chrono;
  const year_month_day ymd{year{day.year}, month{static_cast<unsigned>(day.month)},
                           std::chrono::day{static_cast<unsigned>(day.day)}};
  // sys_days is a plain count of days, so the subtraction crosses month ends and leap days:
  // 2026-03-03 less 5 gives 2026-02-26.
  const year_month_day earlier{sys_days{ymd} - std::chrono::days{days}};
  return Day{static_cast<int>(earlier.year()),
             static_cast<int>(static_cast<unsigned>(earlier.month())),
             static_cast<int>(static_cast<unsigned>(earlier.day()))};
}

void cleanup(const std::string& folder, Day day) {
  auto entries = platform::readDir(folder);
  if (!entries) return;
  // Names differ only in a fixed-width date, so byte order is date order.
  const std::string cutoff = fileName(daysBefore(day, kKeptDaysBeforeToday));
  // For 2027-01-03 the cutoff is qorin-2026-12-29.log. That name is not below itself, so it stays.
  for (const auto& e : *entries) {
    if (!isLogName(e.name) || !(e.name < cutoff)) continue;
    (void)platform::removeFile(platform::joinPath(folder, e.name));
  }
}

void cleanup(const std::string& folder) { cleanup(folder, today()); }

std::string formatLine(const timefmt::LocalTime& at, std::string_view text) {
  return fmt::format("{:02d}:{:02d}:{:02d} {}\r\n", at.hour, at.minute, at.second, text);
}

Status File::writeLine(std::string_view text) {
  return write(formatLine(platform::toLocal(timefmt::now()), text));
}

Status File::write(std::string_view data) {
  // Never destroyed: task threads may still write while the process ends.
  static auto* lock = new std::mutex();
  // One lock covers all File objects of the process, because separate handles may append to the
  // same path.
  std::lock_guard guard(*lock);
  return file_.write(data);
}

Result<std::unique_ptr<File>> File::openAppend(const std::string& path) {
  auto f = platform::AppendFile::open(path);
  if (!f) return fail(f.error());
  // The constructor is private, so make_unique could not call it.
  return std::unique_ptr<File>(new File(std::move(*f)));
}

Result<std::string> todayPath() {
  auto dir = Dir();
  if (!dir) return fail(dir.error());
  return platform::joinPath(*dir, fileName(today()));
}

Result<std::unique_ptr<File>> Open() {
  auto dir = Dir();
  if (!dir) return fail(dir.error());
  if (auto s = platform::mkdirAll(*dir, 0700); !s) return fail(s.error());
  // Read once, so cleanup and the file name agree even if midnight passes between them.
  const Day day = today();
  cleanup(*dir, day);
  return File::openAppend(platform::joinPath(*dir, fileName(day)));
}

}  // namespace qorin::logging
