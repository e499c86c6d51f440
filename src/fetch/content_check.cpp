#include "fetch/content_check.h"

#include <algorithm>
#include <string_view>

#include "core/download_item.h"
#include "core/messages.h"
#include "core/session.h"

namespace {

// The lower-cased sample of a first block, NUL bytes read as blanks.
std::string Sample(const char *block, size_t count) {
  std::string sample(block, std::min(count, kSniffBytes));
  for (char &c : sample) {
    if (c == '\0') {
      c = ' ';
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return sample;
}

bool LooksLikePageOrProgram(std::string_view sample) {
  static constexpr std::string_view kMarkers[] = {"<html",      "<head>",  "<body",
                                                  "<frameset ", "<script", "<meta "};
  for (const std::string_view marker : kMarkers) {
    if (sample.find(marker) != std::string_view::npos)
      return true;
  }
  return sample.starts_with("mz");
}

// A GIF with the looping extension: what animated advertising banners are made of.
bool IsAnimatedGif(std::string_view sample) {
  if (!sample.starts_with("gif98a") && !sample.starts_with("gif89a"))
    return false;
  const size_t loop = sample.find("netscape2.0");
  return loop != std::string_view::npos && loop > 0;
}

} // namespace

bool CheckChunk(CDownloadItem &item, CSession &session, const std::string &name, const char *block,
                size_t count) {
  if (count < kMinBodyBytes) {
    item.SetOutcome(session, ItemSkipped, IDS_EMPTY);
    return false;
  }
  if (!item.m_bFile)
    return true;
  if (name.find(".txt") != std::string::npos)
    return true;

  const std::string sample = Sample(block, count);
  if (LooksLikePageOrProgram(sample)) {
    item.SetOutcome(session, ItemSkipped, IDS_NOT_AN_IMAGE);
    return false;
  }
  if (session.m_nType == SessionHtmlScan && session.m_settings.SkipBanners &&
      IsAnimatedGif(sample)) {
    item.SetOutcome(session, ItemSkipped, IDS_IDENTIFIED_BANNER);
    return false;
  }
  return true;
}

bool CheckReceived(CDownloadItem &item, CSession &session, uint64_t total) {
  if (session.m_bStop) {
    item.SetOutcome(session, ItemSkipped, IDS_DOWNLOAD_INTERRUPTED);
    return false;
  }
  if (total < kMinBodyBytes) {
    item.SetOutcome(session, ItemSkipped, IDS_EMPTY);
    return false;
  }
  const SessionSettings &settings = session.m_settings;
  if (item.m_bFile && settings.UseFileSizeFilter &&
      static_cast<int64_t>(total / 1024) < static_cast<int64_t>(settings.FileSizeFilter)) {
    item.SetOutcome(session, ItemSkipped, IDS_NOT_BIG_ENOUGH);
    return false;
  }
  return true;
}
