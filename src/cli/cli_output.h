// What netgarner-cli writes: one line per log record, the progress line, one summary line per
// session. Pure formatting, so that the lines can be tested without running a scan.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/session.h"

// Control characters (bytes below 0x20, and 0x7F) written as %XX, so that a URL taken from a
// page keeps its record on one line and cannot steer the terminal.
std::string EscapeControls(std::string_view text);

// "[ID] HH:MM:SS - TEXT": the record's local time of day, and the catalogue text with its %s
// replaced by the record's argument (the entry's full URL). No line end.
std::string FormatLogLine(int32_t sessionId, const LogRecord& record);

// Whether --quiet still prints the record: errors, which are the failed entries' outcomes and
// their reasons, so that a script's user learns which URL failed and why.
bool ShownWhenQuiet(const LogRecord& record);

// A byte count for people: "812 B", "1.5 KB", "3.2 MB", "1.0 GB" (1024 to the step).
std::string HumanByteSize(uint64_t bytes);

struct SessionSummary {
  int32_t id = 0;
  std::string url;  // the start URL, or an Image Scan's sample
  bool started = false;
  int32_t downloaded = 0;
  int32_t upToDate = 0;  // existing files an update run left as they were
  int32_t skipped = 0;
  int32_t failed = 0;
  uint64_t bytes = 0;
  int64_t seconds = 0;
};

// "[ID] Summary: D downloaded, S skipped, F failed, B bytes, T s - URL", with "U up to date, "
// after the downloaded count when an update run left any file as it was, or for a session that
// never started "[ID] Summary: not started - URL". No line end.
std::string FormatSummary(const SessionSummary& summary);

// The note on an unfinished journal of a session about to start afresh: "an earlier session of
// this URL stopped at 1,204 of 2,310 entries; --resume continues it".
std::string FormatEarlierSession(uint32_t processed, uint32_t total);

// A count with its thousands grouped by commas: "2,310".
std::string GroupThousands(uint64_t n);

struct ProgressInfo {
  size_t running = 0;
  size_t waiting = 0;
  int64_t done = 0;    // entries with an outcome
  int64_t queued = 0;  // entries in the queues
  uint64_t bytes = 0;
  double bytesPerSecond = 0;
};

// "running R, waiting W | entries D/Q | SIZE | RATE/s". No line end.
std::string FormatProgress(const ProgressInfo& progress);
