// The message catalogue: every text of the string table with its id, in one table that the
// session log, the command line and the desktop program all read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum MessageId : int32_t {
  IDS_SOCKETS_FAILED = 104,  // the desktop program's start-up: the network library failed
  IDS_SESSION_STARTED = 129,
  IDS_SESSION_CLOSED = 130,
  IDS_FILE_DOWNLOADED = 131,
  IDS_FILE_NOT_FOUND = 132,
  IDS_ACCESS_DENIED = 133,
  IDS_FILE_TIMED_OUT = 134,
  IDS_BROKEN_RESCHEDULED = 135,
  IDS_DOWNLOAD_FAILED = 136,
  IDS_USER_SKIPPED = 137,
  IDS_DOWNLOAD_INTERRUPTED = 138,
  IDS_SESSION_INTERRUPTED = 140,
  IDS_INVALID_IMAGE_URL = 141,
  IDS_INVALID_EXTENSION_CHAR = 142,
  IDS_COLUMN_ITEM = 143,
  IDS_COLUMN_FILES = 144,
  IDS_COLUMN_BYTES = 145,
  IDS_STATUS_RECEIVING = 146,
  IDS_TITLE_GLOBAL = 147,
  IDS_TITLE_HTML_SCAN = 148,
  IDS_TITLE_IMAGE_SCAN = 149,
  IDS_TITLE_SESSION = 150,
  IDS_IDENTIFIED_BANNER = 151,
  IDS_CONNECTION_FAILED = 152,
  IDS_PATTERN_SKIPPED = 153,
  IDS_NOT_BIG_ENOUGH = 154,
  IDS_OUTSIDE_URL = 155,
  IDS_NAME_CLASH = 157,
  IDS_EMPTY = 158,
  IDS_NOT_AN_IMAGE = 159,
  IDS_TOTALS = 160,
  IDS_REDIRECTED = 162,
  IDS_SERVER_ERROR = 163,
  IDS_INCOMPLETE = 164,
  IDS_CONFIRM_QUIT = 165,
  IDS_CONFIRM_NO_COUNT = 166,
  IDS_STATUS_CONNECTING = 167,
  IDS_WRITE_FAILED = 168,
  IDS_OUTSIDE_DOMAIN = 169,
  IDS_STATUS_PARSING = 170,
  IDS_CONFIRM_REMOVE = 171,
  IDS_QUEUE_LIMIT = 173,
  IDS_REASON = 174,  // the detail record after a failure outcome
  IDS_URL_TOO_LONG = 175,
  IDS_UP_TO_DATE = 176,       // an update run's existing file that the server says is unchanged
  IDS_CONTINUING = 177,       // a kept partial body is asked for its rest
  IDS_JOURNAL_FAILED = 185,   // the session's journal cannot be made or written
  IDS_SESSION_RESUMED = 186,  // a session goes on from its journal
  IDS_NO_FILE_MANAGER = 200,  // Browse: nothing on the desktop opens folders
};

// The text of an id, or nullptr for an id without one (139, 156, 161, 172 and anything else).
const char* MessageText(int32_t id);

// The text with its first "%s" replaced by the argument; empty for an id without a text.
std::string FormatMessage(int32_t id, std::string_view argument);
