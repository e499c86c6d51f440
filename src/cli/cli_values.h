// The values of netgarner-cli's command line bound to the settings tables and checked against
// the pages' limits, the number range of an image series, and the listing of both profile
// sections. Every error is a one-line text naming the argument at fault.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "core/scan_setup.h"
#include "settings/field_checks.h"
#include "settings/global_settings.h"
#include "settings/mirror_preset.h"
#include "settings/session_settings.h"
#include "settings/setting_fields.h"

struct SessionValue {
  const SessionField* field;
  std::string value;
};
struct GlobalValue {
  const GlobalField* field;
  std::string value;
};

struct ScanValues {
  // The --mirror preset, then --set in the order given, then -o, then -l.
  std::vector<SessionValue> session;
  std::vector<GlobalValue> global;  // --global in the order given
  // One line per value that is taken but probably not meant (a list written with ','); the
  // caller prints them as warnings.
  std::vector<std::string> warnings;
};

// The rows --set takes (every session value the profile stores, and SpecialTrick for one run)
// and those --global takes (every value of section "Settings"), in table order.
std::vector<const SessionField*> SetOptionFields();
std::vector<const GlobalField*> GlobalOptionFields();
// The limit a value is checked against: the row's own, and for Port the ports 1-65535.
FieldLimit CommandLineLimit(const GlobalField& field);

// Binds and checks --set (every session value name, and SpecialTrick for this run), --global
// (every "Settings" value name), -o and -l. Names compare without regard to case; yes/no values
// take 0 and 1 and, without regard to case, yes/no, true/false, on/off (stored as 1 or 0).
// Unknown names (with the nearest known names), a missing '=', values that the pages would
// refuse (with their standard warning) and a Port outside 1-65535 are errors.
std::optional<std::string> ResolveScanValues(const CliOptions& options, ScanValues& out);

// settings NAME=VALUE...: every value name of both profile sections and nothing else (neither
// SpecialTrick, which is never stored, nor the frame's own "Window", "SplitterHeight",
// "Columns"); each value checked as above.
std::optional<std::string> ResolveStoredValues(const std::vector<std::string>& assignments,
                                               ScanValues& out);

// The values have been checked: these only store them.
void ApplySessionValues(const std::vector<SessionValue>& values, SessionSettings& settings);
void ApplyGlobalValues(const std::vector<GlobalValue>& values, GlobalSettings& globals);

// "[Settings]", one "Name=Value" line per value of that section in profile order, then
// "[Session]" likewise; yes/no as 0 or 1. Every line ends in '\n'.
std::string FormatSettingsListing(const GlobalSettings& globals, const SessionSettings& defaults);

// The last number of the series from --last or --count, raised to the first number and lowered
// to the largest, as the up-down control does; an error when N is not an integer or the series
// would hold more entries than a session's queue takes (MaxQueuedEntries: one entry per number
// is built at once).
std::optional<std::string> ResolveImageLast(const ImageUrlParse& parse, const CliOptions& options,
                                            int32_t& last);
