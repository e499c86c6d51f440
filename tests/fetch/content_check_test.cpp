// The checks on the first block and on the finished body, called directly: the sniffed markers
// exactly as listed, where they are looked for, and the size limits at their edges.
#include "fetch/content_check.h"

#include <gtest/gtest.h>

#include <string>

#include "core/download_item.h"
#include "core/ref_counted.h"
#include "core/session.h"
#include "settings/messages.h"
#include "support/session_builder.h"

namespace {

class ContentCheckTest : public ::testing::Test {
 protected:
  void SetUp() override { NewSession(SessionHtmlScan); }

  void NewSession(int32_t type) {
    m_session = support::SessionBuilder(static_cast<SessionType>(type))
                    .With([](SessionSettings& s) { s.UseFileSizeFilter = false; })
                    .Build();
  }

  // The state and the message id of the outcome a check gave, or {ItemWaiting, 0} when it passed.
  std::pair<ItemState, int32_t> Chunk(const std::string& block, bool bFile,
                                      const std::string& name = "/img/a.jpg",
                                      RequisiteKind requisite = RequisiteKind::None) {
    CDownloadItem item;
    item.Init(*m_session, "http://h" + name, std::string(), bFile, 2);
    item.m_nRequisite = requisite;
    const size_t before = m_session->LogSize();
    CSession::Guard lock(m_session->m_csSession);
    return Result(item, CheckChunk(item, *m_session, name, block.data(), block.size()), before);
  }

  std::pair<ItemState, int32_t> Received(uint64_t total, bool bFile) {
    CDownloadItem item;
    item.Init(*m_session, "http://h/a.jpg", std::string(), bFile, 2);
    const size_t before = m_session->LogSize();
    CSession::Guard lock(m_session->m_csSession);
    return Result(item, CheckReceived(item, *m_session, total), before);
  }

  // A check only judges: the entry keeps its state and nothing is logged until the fetch applies
  // the outcome.
  std::pair<ItemState, int32_t> Result(const CDownloadItem& item, const StepResult& result,
                                       size_t logBefore) {
    EXPECT_TRUE(m_session->LogSnapshot(logBefore).empty());
    EXPECT_EQ(item.m_nState.Get(), ItemWaiting);
    if (result.Passed()) return {ItemWaiting, 0};
    EXPECT_EQ(result.outcome().reason, "");
    return {result.outcome().state, result.outcome().messageId};
  }

  CRefHolder<CSession> m_session;
};

const std::pair<ItemState, int32_t> kPass{ItemWaiting, 0};
const std::pair<ItemState, int32_t> kNotAnImage{ItemSkipped, IDS_NOT_AN_IMAGE};
const std::pair<ItemState, int32_t> kEmpty{ItemSkipped, IDS_EMPTY};
const std::pair<ItemState, int32_t> kBanner{ItemSkipped, IDS_IDENTIFIED_BANNER};

TEST_F(ContentCheckTest, FilesHoldingPageOrProgramMarkersAreNoImages) {
  struct Case {
    std::string block;
    std::pair<ItemState, int32_t> expected;
  };
  const std::string pad(40, 'x');
  const Case cases[] = {
      {pad + "<html>", kNotAnImage},
      {pad + "<HEAD>", kNotAnImage},
      {pad + "<BoDy bgcolor=1>", kNotAnImage},
      {pad + "<frameset rows=1>", kNotAnImage},
      {pad + "<SCRIPT>", kNotAnImage},
      {pad + "<meta name=x>", kNotAnImage},
      {"MZ\x90" + pad, kNotAnImage},
      {"mz" + pad, kNotAnImage},
      // The markers are exact: a blank where one is listed, none where none is.
      {pad + "<head >", kPass},
      {pad + "<frameset>", kPass},
      {pad + "<meta>", kPass},
      {pad + "<htm", kPass},
      {"xMZ" + pad, kPass},  // "mz" counts only at the start
      // A NUL does not hide a marker; it reads as a blank, so it can complete one.
      {std::string("\xFF\xD8\0\0<html", 9) + pad, kNotAnImage},
      {pad + std::string("<meta\0", 6), kNotAnImage},
      // Only the first 2000 bytes are sniffed.
      {std::string(1996, 'x') + "<html>", kPass},
      {std::string(1995, 'x') + "<html>", kNotAnImage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block.substr(0, 60));
    EXPECT_EQ(Chunk(c.block, true), c.expected);
  }
}

// Style sheets, scripts, fonts and SVG hold what the image test takes for a program or a page
// ("<script", "<meta ", "MZ" by chance); only an HTML page served in their place is refused.
TEST_F(ContentCheckTest, TextualRequisitesAreRefusedOnlyForAnHtmlPage) {
  using K = RequisiteKind;
  struct Case {
    std::string block;
    K kind;
    std::pair<ItemState, int32_t> expected;
  };
  const std::string pad(40, 'x');
  const Case cases[] = {
      {"<svg xmlns='x'><script>f()</script></svg>", K::Svg, kPass},
      {"document.write('<script src=a.js>');" + pad, K::Script, kPass},
      {"MZ" + pad, K::Font, kPass},
      {"/* <meta name=x> */ body{}" + pad, K::StyleSheet, kPass},
      {"<!DOCTYPE html><title>Login</title>" + pad, K::StyleSheet, kNotAnImage},
      {pad + "<HTML><body>not found", K::Script, kNotAnImage},
      {pad + "<head>", K::Font, kNotAnImage},
      {pad + "<body>", K::Svg, kNotAnImage},
      // Images and media keep the image test.
      {pad + "<script>", K::Image, kNotAnImage},
      {"MZ" + pad, K::Media, kNotAnImage},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Chunk(c.block, true, "/r/a.css", c.kind), c.expected) << c.block;
  }
}

TEST_F(ContentCheckTest, PagesAndTextNamesAreNotSniffed) {
  const std::string page = "<html><head></head><body></body></html>";
  EXPECT_EQ(Chunk(page, false), kPass);
  EXPECT_EQ(Chunk(page, true, "/readme.txt"), kPass);
  EXPECT_EQ(Chunk(page, true, "/a.txt.jpg"), kPass);
  EXPECT_EQ(Chunk(std::string("MZ\x90\x00\x03\x00\x00\x00", 8), true, "/notes.txt"), kPass);
  EXPECT_EQ(Chunk(page, true, "/README.TXT"), kNotAnImage);  // the name marker is case-sensitive
}

TEST_F(ContentCheckTest, BlocksBelowEightBytesAreEmptyAnswersForEveryEntry) {
  for (const bool bFile : {true, false}) {
    EXPECT_EQ(Chunk("x", bFile), kEmpty);
    EXPECT_EQ(Chunk("abcdefg", bFile), kEmpty);
    EXPECT_EQ(Chunk("abcdefgh", bFile), kPass);
  }
}

TEST_F(ContentCheckTest, LoopingGifsAreBannersInHtmlScansWithSkipBanners) {
  const std::string tail = std::string("\x10\x00\x10\x00\x00\x21\xFF\x0B", 8);
  const std::string animated89 = "GIF89a" + tail + "NETSCAPE2.0" + std::string(20, '\x01');
  const std::string animated98 = "gif98a" + tail + "netscape2.0";
  const std::string still = "GIF89a" + tail + std::string(40, '\x02');
  const std::string other = "GIF87a" + tail + "NETSCAPE2.0";

  EXPECT_EQ(Chunk(animated89, true), kBanner);
  EXPECT_EQ(Chunk(animated98, true), kBanner);
  EXPECT_EQ(Chunk(still, true), kPass);
  EXPECT_EQ(Chunk(other, true), kPass);

  m_session->m_settings.SkipBanners = false;
  EXPECT_EQ(Chunk(animated89, true), kPass);

  NewSession(SessionImageScan);
  m_session->m_settings.SkipBanners = true;
  EXPECT_EQ(Chunk(animated89, true), kPass);
}

TEST_F(ContentCheckTest, TheFinishedBodyIsCheckedForStopEmptinessAndSize) {
  EXPECT_EQ(Received(0, false), kEmpty);
  EXPECT_EQ(Received(7, true), kEmpty);
  EXPECT_EQ(Received(8, true), kPass);

  m_session->m_settings.UseFileSizeFilter = true;
  m_session->m_settings.FileSizeFilter = 10;
  EXPECT_EQ(Received(10239, true),
            (std::pair<ItemState, int32_t>{ItemSkipped, IDS_NOT_BIG_ENOUGH}));
  EXPECT_EQ(Received(10240, true), kPass);
  EXPECT_EQ(Received(100, false), kPass);  // pages have no minimum beyond eight bytes

  // A stop that arrives after the last block wins over everything else.
  m_session->m_bStop = true;
  EXPECT_EQ(Received(50000, true),
            (std::pair<ItemState, int32_t>{ItemSkipped, IDS_DOWNLOAD_INTERRUPTED}));
  EXPECT_EQ(Received(0, false),
            (std::pair<ItemState, int32_t>{ItemSkipped, IDS_DOWNLOAD_INTERRUPTED}));
}

}  // namespace
