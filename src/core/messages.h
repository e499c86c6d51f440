// The message catalogue lives in settings, where the values' limits give its warnings; core's
// many readers keep their include.
#pragma once

#include "settings/messages.h"
