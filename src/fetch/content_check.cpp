#include "fetch/content_check.h"

#include <algorithm>
#include <string_view>

#include "core/download_item.h"
#include "core/session.h"
#include "platform/ascii.h"
#include "settings/messages.h"

namespace {

// A first block is judged by its first kSniffBytes bytes read as lower-case ASCII, NUL bytes read
// as blanks. The bytes are compared in place, without a lower-cased copy.
char SampleChar(char c) {
  if (c == '\0') return ' ';
  return AsciiLowerChar(c);
}

// Whether the lower-case marker starts at sample[at], read as above.
bool MarkerAt(std::string_view sample, size_t at, std::string_view marker) {
  if (sample.size() - at < marker.size()) return false;
  for (size_t k = 0; k < marker.size(); ++k) {
    if (SampleChar(sample[at + k]) != marker[k]) return false;
  }
  return true;
}

bool LooksLikePageOrProgram(std::string_view sample) {
  static constexpr std::string_view kMarkers[] = {"<html",      "<head>",  "<body",
                                                  "<frameset ", "<script", "<meta "};
  // Every page marker begins with '<', which the reading leaves as it is: only the places of a
  // '<' can start one.
  for (size_t at = sample.find('<'); at != std::string_view::npos; at = sample.find('<', at + 1)) {
    for (const std::string_view marker : kMarkers) {
      if (MarkerAt(sample, at, marker)) return true;
    }
  }
  return MarkerAt(sample, 0, "mz");
}

// An HTML page where a style sheet, script, font or SVG was asked for (an error or login page):
// only the page markers count, since scripts and SVG hold "<script" and the like themselves.
bool LooksLikeHtmlPage(std::string_view sample) {
  static constexpr std::string_view kMarkers[] = {"<html", "<head>", "<body", "<frameset ",
                                                  "<!doctype html"};
  for (size_t at = sample.find('<'); at != std::string_view::npos; at = sample.find('<', at + 1)) {
    for (const std::string_view marker : kMarkers) {
      if (MarkerAt(sample, at, marker)) return true;
    }
  }
  return false;
}

// The requisites that are no images (or media) and so are judged by the page test alone; an
// offered download may be any file, a program's source too.
bool IsTextualRequisite(RequisiteKind kind) {
  return kind == RequisiteKind::StyleSheet || kind == RequisiteKind::Script ||
         kind == RequisiteKind::Font || kind == RequisiteKind::Svg || kind == RequisiteKind::Data ||
         kind == RequisiteKind::Download;
}

// A GIF with the looping extension: what animated advertising banners are made of.
bool IsAnimatedGif(std::string_view sample) {
  if (!MarkerAt(sample, 0, "gif98a") && !MarkerAt(sample, 0, "gif89a")) return false;
  for (size_t at = 1; at < sample.size(); ++at) {
    if (MarkerAt(sample, at, "netscape2.0")) return true;
  }
  return false;
}

}  // namespace

StepResult CheckChunk(const CDownloadItem& item, const CSession& session, const std::string& name,
                      const char* block, size_t count) {
  if (count < kMinBodyBytes) {
    return Outcome{ItemSkipped, IDS_EMPTY};
  }
  if (!item.m_bFile) return StepResult::Pass();
  if (name.find(".txt") != std::string::npos) return StepResult::Pass();

  const std::string_view sample(block, std::min(count, kSniffBytes));
  if (IsTextualRequisite(item.m_nRequisite)) {
    if (LooksLikeHtmlPage(sample)) return Outcome{ItemSkipped, IDS_NOT_AN_IMAGE};
  } else if (LooksLikePageOrProgram(sample)) {
    return Outcome{ItemSkipped, IDS_NOT_AN_IMAGE};
  }
  if (session.m_nType == SessionHtmlScan && session.m_settings.SkipBanners &&
      IsAnimatedGif(sample)) {
    return Outcome{ItemSkipped, IDS_IDENTIFIED_BANNER};
  }
  return StepResult::Pass();
}

StepResult CheckReceived(const CDownloadItem& item, const CSession& session, uint64_t total) {
  if (session.m_bStop) {
    return Outcome{ItemSkipped, IDS_DOWNLOAD_INTERRUPTED};
  }
  if (total < kMinBodyBytes) {
    return Outcome{ItemSkipped, IDS_EMPTY};
  }
  const SessionSettings& settings = session.m_settings;
  if (item.m_bFile && settings.UseFileSizeFilter &&
      static_cast<int64_t>(total / 1024) < static_cast<int64_t>(settings.FileSizeFilter)) {
    return Outcome{ItemSkipped, IDS_NOT_BIG_ENOUGH};
  }
  return StepResult::Pass();
}
