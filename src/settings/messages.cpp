#include "settings/messages.h"

#include <iterator>

#include "platform/system.h"

namespace {

struct Entry {
  int32_t id;
  const char* text;
};

constexpr Entry kCatalogue[] = {
    {IDS_SOCKETS_FAILED,
     kWindowsSystem ? "Windows sockets initialization failed." : "Network initialization failed."},
    {IDS_SESSION_STARTED, "Session started."},
    {IDS_SESSION_CLOSED, "Session closed."},
    {IDS_FILE_DOWNLOADED, "File %s has been successfully downloaded."},
    {IDS_FILE_NOT_FOUND, "File %s was not found."},
    {IDS_ACCESS_DENIED, "Server returned Access Denied for file %s."},
    {IDS_FILE_TIMED_OUT, "File %s timed out."},
    {IDS_BROKEN_RESCHEDULED, "Broken files rescheduled for download."},
    {IDS_DOWNLOAD_FAILED, "File %s download failed."},
    {IDS_USER_SKIPPED, "User requested skipping of file %s."},
    {IDS_DOWNLOAD_INTERRUPTED, "File %s download was interrupted."},
    {IDS_SESSION_INTERRUPTED, "Session interrupted."},
    {IDS_INVALID_IMAGE_URL,
     "Invalid image URL.\nThe URL must have an image extension and contain\nat least one digit."},
    {IDS_INVALID_EXTENSION_CHAR, "Error: An invalid extension character specified."},
    {IDS_COLUMN_ITEM, "Item"},
    {IDS_COLUMN_FILES, "Files"},
    {IDS_COLUMN_BYTES, "Bytes Downloaded"},
    {IDS_STATUS_RECEIVING, " %s   (%s bytes downloaded)"},
    {IDS_TITLE_GLOBAL, "Global"},
    {IDS_TITLE_HTML_SCAN, "HTML Scan"},
    {IDS_TITLE_IMAGE_SCAN, "Image Scan"},
    {IDS_TITLE_SESSION, "Session"},
    {IDS_IDENTIFIED_BANNER, "File %s was identified as a banner."},
    {IDS_CONNECTION_FAILED, "Server connection failed for %s."},
    {IDS_PATTERN_SKIPPED, "File %s was skipped. It did not match filename pattern criteria."},
    {IDS_NOT_BIG_ENOUGH, "File %s was skipped. It was not big enough."},
    {IDS_OUTSIDE_URL, "File %s was skipped. It was located outside original server URL."},
    {IDS_NAME_CLASH, "File %s was skipped because of a filename clash."},
    {IDS_EMPTY, "File %s was skipped. It was empty?"},
    {IDS_NOT_AN_IMAGE, "File %s was skipped. It did not return a valid image."},
    {IDS_TOTALS, "\tDownloaded files: %s,  %s"},
    {IDS_REDIRECTED,
     "File %s was skipped. It was temorarily moved or a redirection error occured."},
    {IDS_SERVER_ERROR, "Server error while downloading file %s."},
    {IDS_INCOMPLETE, "Download of file %s was incomplete."},
    {IDS_CONFIRM_QUIT, "There are still running downloads.\r\nAre you sure you wish to quit?"},
    {IDS_CONFIRM_NO_COUNT,
     "You have not selected the number of images to fetch.\r\nAre you sure you wish to continue?"},
    {IDS_STATUS_CONNECTING, " %s   (Connecting)"},
    {IDS_WRITE_FAILED, "Unable to write destination file %s."},
    {IDS_OUTSIDE_DOMAIN, "File %s was skipped. It was located outside original Domain."},
    {IDS_STATUS_PARSING, " %s  (Parsing)"},
    {IDS_CONFIRM_REMOVE, "Remove file(s) from list?"},
    {IDS_QUEUE_LIMIT, "Queue limit reached; further links were not queued."},
    {IDS_REASON, "Reason: %s."},
    {IDS_URL_TOO_LONG, "File %s was skipped. Its URL is too long."},
    {IDS_UP_TO_DATE, "File %s is up to date."},
    {IDS_CONTINUING, "Continuing %s where it broke off."},
    {IDS_JOURNAL_FAILED, "The session's journal cannot be written: %s."},
    {IDS_SESSION_RESUMED, "Session resumed."},
    {IDS_NO_FILE_MANAGER, "No program could open the folder %s."},
};

}  // namespace

const char* MessageText(int32_t id) {
  for (const auto& e : kCatalogue) {
    if (e.id == id) return e.text;
  }
  return nullptr;
}

std::string FormatMessage(int32_t id, std::string_view argument) {
  const char* text = MessageText(id);
  if (!text) return {};
  std::string out(text);
  const size_t at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, argument);
  return out;
}
