/*
 * Builds the lines the command line program shows, from log records, session counts and progress
 * figures. Each function returns its text and prints nothing, and no state is kept between calls.
 * The log and summary lines pass outside text through EscapeControls, and the progress line takes
 * its sizes from HumanByteSize.
 */
#include "cli/cli_output.h"

#include <cstdio>
#include <ctime>

#include "settings/messages.h"

std::string EscapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and count as below 0x20;
    // the cast lets them through unchanged.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

std::string FormatLogLine(int32_t sessionId, const LogRecord& record) {
  std::tm local{};
  const std::time_t time = record.time;
  // Stays in the line when the time cannot be converted.
  char clock[16] = "??:??:??";
#ifdef _WIN32
  const bool converted = localtime_s(&local, &time) == 0;
#else
  const bool converted = localtime_r(&time, &local) != nullptr;
#endif
  if (converted) std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
  // Escaped after the argument is filled in, so its control characters are caught too.
  return "[" + std::to_string(sessionId) + "] " + clock + " - " +
         EscapeControls(FormatMessage(record.stringId, record.argument));
}

bool ShownWhenQuiet(const LogRecord& record) { return record.kind == LogError; }

std::string HumanByteSize(uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  static const char* const kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
  double value = static_cast<double>(bytes) / 1024.0;
  size_t unit = 0;
  // 5242880 bytes start as 5120.0 KB and become "5.0 MB" after one round; the unit check stops at
  // the last name.
  while (value >= 1024.0 && unit + 1 < std::size(kUnits)) {
    value /= 1024.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

std::string FormatSummary(const SessionSummary& s) {
  std::string line = "[" + std::to_string(s.id) + "] Summary: ";
  if (!s.started) {
    line += "not started";
  } else {
    line += std::to_string(s.downloaded) + " downloaded, ";
    // Only where there are any, so that the line of every other run reads as it always has.
    if (s.upToDate > 0) line += std::to_string(s.upToDate) + " up to date, ";
    line += std::to_string(s.skipped) + " skipped, " + std::to_string(s.failed) + " failed, " +
            std::to_string(s.bytes) + " bytes, " + std::to_string(s.seconds) + " s";
  }
  return line + " - " + EscapeControls(s.url);
}

std::string FormatProgress(const ProgressInfo& p) {
  // A negative or NaN rate becomes 0, as casting it to uint64_t below would be undefined.
  const double rate = p.bytesPerSecond > 0 ? p.bytesPerSecond : 0;
  return "running " + std::to_string(p.running) + ", waiting " + std::to_string(p.waiting) +
         " | entries " + std::to_string(p.done) + "/" + std::to_string(p.queued) + " | " +
         HumanByteSize(p.bytes) + " | " + HumanByteSize(static_cast<uint64_t>(rate)) + "/s";
}

std::string GroupThousands(uint64_t n) {
  std::string digits = std::to_string(n);
  // Works from the right, so earlier positions stay valid: 1234567, 1234,567, 1,234,567. Three
  // digits or fewer get no comma.
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

std::string FormatEarlierSession(uint32_t processed, uint32_t total) {
  return "an earlier session of this URL stopped at " + GroupThousands(processed) + " of " +
         GroupThousands(total) + " entries; --resume continues it";
}
