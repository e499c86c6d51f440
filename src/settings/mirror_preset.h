// The "Mirror for offline reading" preset: the session settings a copy of a site that reads
// offline needs, set by the command line's --mirror and by the Target Path page's choice.
#pragma once

#include <span>

#include "settings/session_settings.h"
#include "settings/setting_fields.h"

struct PresetValue {
  const SessionField* row;
  const char* value;  // as the profile stores it
};

// The preset's values, in the order they are applied.
std::span<const PresetValue> MirrorPreset();

// Sets every value of the preset; the others stay as they are.
void ApplyMirrorPreset(SessionSettings& settings);

// True when the preset sets the field of this row.
bool MirrorPresetSets(const SessionField& row);
