// Bodies that break off after their first MiB: kept in a hidden file beside their final one, and
// continued by the retry with a range request when the server still has the same body; started
// over when it answers anything else.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fetch/save_file.h"
#include "fetch_fixture.h"
#include "partial_fixture.h"
#include "platform/file_write.h"
#include "platform/paths.h"

namespace fetch_test {
namespace {

class PartialBodyTest : public FetchFixture, public PartialServing {
 protected:
  // A file entry on the responder, mapped to the sandbox's root under name.
  CRefHolder<CDownloadItem> Entry(const std::string& name) {
    return Item(m_raw.Url("/v/" + name), true);
  }

  // Runs the entry's first attempt against an answer that breaks off after sent bytes.
  void BreakOff(CDownloadItem& item, const std::string& body, size_t sent,
                const std::string& headers) {
    m_raw.SetScript(BrokenAnswer(body, sent, headers));
    EXPECT_FALSE(RunProcess(item));
    EXPECT_EQ(item.m_nState.Get(), ItemBroken);
  }

  std::string LastRequest() const {
    const std::vector<std::string> requests = m_raw.Requests();
    return requests.empty() ? std::string() : requests.back();
  }

  std::vector<std::string> HiddenFiles() const { return PartialFilesIn(m_sandbox.Path()); }

  RawResponder m_raw;
};

TEST_F(PartialBodyTest, ABrokenBodyIsKeptAndItsRetryAsksForTheRest) {
  const std::string date = "Sat, 02 Jan 2027 10:00:00 GMT";
  const struct {
    const char* name;
    std::string headers;
    std::string validator;
  } cases[] = {
      {"ETag", "ETag: \"v1\"\r\n", "\"v1\""},
      {"Last-Modified", "Last-Modified: " + date + "\r\n", date},
      {"both: the ETag", "Last-Modified: " + date + "\r\nETag: \"v2\"\r\n", "\"v2\""},
      {"a weak ETag: the time", "ETag: W/\"v3\"\r\nLast-Modified: " + date + "\r\n", date},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NewSession(SessionHtmlScan);
    const std::string name = "movie" + std::to_string(n) + ".bin";
    const std::string body = Movie(5 * kMiB, static_cast<uint32_t>(++n));
    auto item = Entry(name);
    const std::filesystem::path final = m_sandbox.Path() / name;

    BreakOff(*item, body, 3 * kMiB, c.headers);
    EXPECT_EQ(Log(), (std::vector<Line>{{LogError, IDS_INCOMPLETE, item->m_strUrl}}));
    const std::vector<std::string> hidden = HiddenFiles();
    ASSERT_EQ(hidden.size(), 1u);
    long pid = 0;
    EXPECT_FALSE(IsTemporaryFileName(hidden[0], pid));
    EXPECT_FALSE(std::filesystem::exists(final));
    EXPECT_TRUE(Sandbox::Read(m_sandbox.Path() / hidden[0]) == body.substr(0, 3 * kMiB));
    ASSERT_TRUE(item->m_pPartial);
    EXPECT_EQ(ToNativePath(item->m_pPartial->file), m_sandbox.Path() / hidden[0]);
    EXPECT_EQ(item->m_pPartial->validator, c.validator);
    EXPECT_EQ(item->m_pPartial->total, static_cast<int64_t>(5 * kMiB));

    m_raw.SetScript(RestAnswer(body, 3 * kMiB, c.headers));
    EXPECT_TRUE(RunProcess(*item));
    const std::string request = LastRequest();
    EXPECT_NE(request.find("\r\nRange: bytes=3145728-\r\n"), std::string::npos) << request;
    EXPECT_NE(request.find("\r\nIf-Range: " + c.validator + "\r\n"), std::string::npos) << request;
    EXPECT_TRUE(Sandbox::Read(final) == body);
    EXPECT_EQ(HiddenFiles(), std::vector<std::string>{});
    EXPECT_FALSE(item->m_pPartial);
    EXPECT_EQ(Log(), (std::vector<Line>{{LogError, IDS_INCOMPLETE, item->m_strUrl},
                                        {LogInfo, IDS_CONTINUING, item->m_strUrl},
                                        {LogInfo, IDS_FILE_DOWNLOADED, item->m_strUrl}}));
  }
}

// Whatever the server answers to the range request but the rest of the same body, the body is
// fetched whole: a 200 is taken as it comes, an answer that does not fit is followed by a whole
// request at once.
TEST_F(PartialBodyTest, AnAnswerThatDoesNotContinueTheKeptBodyStartsOver) {
  const std::string etag = "ETag: \"v1\"\r\n";
  const std::string body = Movie(5 * kMiB, 7);
  const std::string changed = Movie(4 * kMiB + 17, 8);
  const size_t from = 3 * kMiB;
  const std::string size = std::to_string(body.size());
  const auto partialHead = [&](const std::string& range, size_t length) {
    return "HTTP/1.1 206 Partial Content\r\nContent-Length: " + std::to_string(length) + "\r\n" +
           etag + range + "\r\n";
  };
  const std::string rest = body.substr(from);
  const struct {
    const char* name;
    std::vector<RawStep> answer;  // to the range request
    const std::string& expected;
    size_t requests;  // the first, the range request and, after a misfit, the whole one
  } cases[] = {
      {"the range is ignored", WholeAnswer(body, etag), body, 2},
      {"the body changed", WholeAnswer(changed, "ETag: \"v2\"\r\n"), changed, 2},
      {"another start",
       {RawStep::Send(
           partialHead("Content-Range: bytes 2097152-5242879/" + size + "\r\n", rest.size()) +
           rest)},
       body,
       3},
      {"another total",
       {RawStep::Send(partialHead("Content-Range: bytes 3145728-5242879/5242881\r\n", rest.size()) +
                      rest)},
       body,
       3},
      {"short of the end",
       {RawStep::Send(partialHead("Content-Range: bytes 3145728-4194303/" + size + "\r\n", kMiB) +
                      rest.substr(0, kMiB))},
       body,
       3},
      {"no Content-Range", {RawStep::Send(partialHead("", rest.size()) + rest)}, body, 3},
      {"a bad Content-Range",
       {RawStep::Send(partialHead("Content-Range: bytes 3145728-x/" + size + "\r\n", rest.size()) +
                      rest)},
       body,
       3},
      {"416",
       {RawStep::Send("HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\n\r\n")},
       body,
       3},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NewSession(SessionHtmlScan);
    const std::string name = "over" + std::to_string(n++) + ".bin";
    auto item = Entry(name);
    const size_t asked = m_raw.Requests().size();
    BreakOff(*item, body, from, etag);
    ASSERT_TRUE(item->m_pPartial);

    m_raw.SetScripts({c.answer, WholeAnswer(body, etag)});
    EXPECT_TRUE(RunProcess(*item));
    EXPECT_TRUE(Sandbox::Read(m_sandbox.Path() / name) == c.expected);
    const std::vector<std::string> requests = m_raw.Requests();
    ASSERT_EQ(requests.size() - asked, c.requests);
    EXPECT_NE(requests[asked + 1].find("\r\nRange: bytes=3145728-\r\n"), std::string::npos);
    // The whole request after a misfit asks for no range.
    if (c.requests == 3) {
      EXPECT_EQ(requests.back().find("Range:"), std::string::npos);
    }
    EXPECT_EQ(HiddenFiles(), std::vector<std::string>{});
    EXPECT_FALSE(item->m_pPartial);
  }
}

// A broken body is kept from its first MiB on, and only with something that tells the server
// which body it was; any other fails its entry as it always did and leaves nothing behind.
TEST_F(PartialBodyTest, ABodyIsKeptOnlyFromItsFirstMiBOnAndWithAValidator) {
  const struct {
    const char* name;
    size_t sent;
    std::string headers;
    bool kept;
  } cases[] = {
      {"just below the first MiB", kMiB - 1, "ETag: \"v1\"\r\n", false},
      {"the first MiB", kMiB, "ETag: \"v1\"\r\n", true},
      {"no validator", 3 * kMiB, "", false},
      {"only a weak ETag", 3 * kMiB, "ETag: W/\"v1\"\r\n", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NewSession(SessionHtmlScan);
    auto item = Entry("short" + std::to_string(n++) + ".bin");
    m_raw.SetScript(BrokenAnswer(Movie(5 * kMiB, 3), c.sent, c.headers));
    EXPECT_FALSE(RunProcess(*item));
    EXPECT_EQ(item->m_nState.Get(), c.kept ? ItemBroken : ItemFailed);
    EXPECT_EQ(Log(), (std::vector<Line>{{LogError, c.kept ? IDS_INCOMPLETE : IDS_DOWNLOAD_FAILED,
                                         item->m_strUrl}}));
    EXPECT_EQ(item->m_pPartial != nullptr, c.kept);
    const std::vector<std::string> hidden = HiddenFiles();
    EXPECT_EQ(m_sandbox.Files(), hidden);
    ASSERT_EQ(hidden.size(), c.kept ? 1u : 0u);
    if (c.kept) {
      EXPECT_EQ(std::filesystem::file_size(m_sandbox.Path() / hidden[0]), c.sent);
      DropPartial(*item, Session());
    }
  }
}

// The continued body is judged as a whole: its first block is the kept file's, and the size
// limit counts what the file holds.
TEST_F(PartialBodyTest, TheChecksOfABodyHoldForTheKeptPartAndTheRestTogether) {
  const std::string etag = "ETag: \"v1\"\r\n";
  const std::string body = Movie(5 * kMiB, 11);
  {
    SCOPED_TRACE("the first block");
    auto item = Entry("page.jpg");
    BreakOff(*item, body, 3 * kMiB, etag);
    ASSERT_TRUE(item->m_pPartial);
    // What the kept file now starts with is what the continued body is judged by.
    const std::filesystem::path kept = ToNativePath(item->m_pPartial->file);
    {
      std::FILE* file = std::fopen(kept.string().c_str(), "r+b");
      ASSERT_NE(file, nullptr);
      std::fputs("<html><body>", file);
      std::fclose(file);
    }
    m_raw.SetScript(RestAnswer(body, 3 * kMiB, etag));
    EXPECT_FALSE(RunProcess(*item));
    EXPECT_EQ(item->m_nState.Get(), ItemSkipped);
    EXPECT_EQ(Log().back(), (Line{LogWarning, IDS_NOT_AN_IMAGE, item->m_strUrl}));
    EXPECT_FALSE(item->m_pPartial);
    EXPECT_EQ(m_sandbox.Files(), std::vector<std::string>{});
  }
  {
    SCOPED_TRACE("the size limit");
    NewSession(SessionHtmlScan);
    auto item = Entry("large.bin");
    BreakOff(*item, body, 3 * kMiB, etag);
    ASSERT_TRUE(item->m_pPartial);
    // Unannounced, the rest is counted as it arrives.
    m_limits.maxBodyBytes = 4 * kMiB;
    m_raw.SetScript(RestAnswer(body, 3 * kMiB, etag, false));
    EXPECT_FALSE(RunProcess(*item));
    EXPECT_EQ(item->m_nState.Get(), ItemFailed);
    EXPECT_EQ(Log().back(), (Line{LogError, IDS_DOWNLOAD_FAILED, item->m_strUrl}));
    EXPECT_FALSE(item->m_pPartial);
    EXPECT_EQ(m_sandbox.Files(), std::vector<std::string>{});
  }
}

// A kept body that can no longer be continued is dropped and the body fetched whole with a plain
// request: its file gone, cut below the first MiB by another program, or its validator one that
// would break the request line (a damaged record of it).
TEST_F(PartialBodyTest, AKeptBodyThatCanNoLongerBeContinuedIsDroppedAndFetchedWhole) {
  const std::string etag = "ETag: \"v1\"\r\n";
  const std::string body = Movie(5 * kMiB, 13);
  enum class Damage { Removed, CutShort, BadValidator };
  const struct {
    const char* name;
    Damage damage;
  } cases[] = {
      {"removed", Damage::Removed},
      {"cut short", Damage::CutShort},
      {"a validator that breaks the line", Damage::BadValidator},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NewSession(SessionHtmlScan);
    const std::string name = "damaged" + std::to_string(n++) + ".bin";
    auto item = Entry(name);
    BreakOff(*item, body, 3 * kMiB, etag);
    ASSERT_TRUE(item->m_pPartial);
    const std::filesystem::path kept = ToNativePath(item->m_pPartial->file);
    if (c.damage == Damage::Removed) std::filesystem::remove(kept);
    if (c.damage == Damage::CutShort) std::filesystem::resize_file(kept, kMiB - 1);
    if (c.damage == Damage::BadValidator) item->m_pPartial->validator = "\"v1\"\r\nX-Injected: 1";
    m_raw.SetScript(WholeAnswer(body, etag));
    EXPECT_TRUE(RunProcess(*item));
    const std::string request = LastRequest();
    EXPECT_EQ(request.find("Range:"), std::string::npos) << request;
    EXPECT_EQ(request.find("X-Injected"), std::string::npos) << request;
    EXPECT_TRUE(Sandbox::Read(m_sandbox.Path() / name) == body);
    EXPECT_EQ(HiddenFiles(), std::vector<std::string>{});
  }
}

// What the entry's record names as its kept body outside the download folder (a damaged or
// foreign record) is neither continued nor removed: the body is fetched whole, the file stays.
TEST_F(PartialBodyTest, AKeptBodyNamedOutsideTheDownloadFolderIsLeftAlone) {
  const std::string body = Movie(5 * kMiB, 17);
  Sandbox elsewhere;
  for (const bool climbs : {false, true}) {
    const std::string name = climbs ? "climbs.bin" : "outside.bin";
    SCOPED_TRACE(name);
    NewSession(SessionHtmlScan);
    auto item = Entry(name);
    const std::string hidden = PartialFileName(PartialFileKey(*item));
    const std::filesystem::path foreign = elsewhere.Write(hidden, body.substr(0, 2 * kMiB));
    // Named as it is, or by a way up out of the download folder.
    const std::string file =
        climbs ? m_sandbox.Str() + "\\..\\" + elsewhere.Path().filename().string() + "\\" + hidden
               : PathToUtf8(foreign);
    item->m_pPartial = std::make_unique<PartialBody>(PartialBody{file, "\"v1\"", 5 * kMiB});
    m_raw.SetScript(WholeAnswer(body, "ETag: \"v1\"\r\n"));
    EXPECT_TRUE(RunProcess(*item));
    EXPECT_EQ(LastRequest().find("Range:"), std::string::npos);
    EXPECT_TRUE(Sandbox::Read(m_sandbox.Path() / name) == body);
    EXPECT_FALSE(item->m_pPartial);
    EXPECT_EQ(Sandbox::Read(foreign).size(), 2 * kMiB);
  }
}

}  // namespace
}  // namespace fetch_test
