// Bodies past the in-memory size: they go to their file while they arrive, a page among them is
// scanned whole from that file, and a failed one leaves nothing on disk.
#include <gtest/gtest.h>

#include <algorithm>

#include "fetch/item_process.h"
#include "fetch/save_file.h"
#include "fetch_fixture.h"
#include "links/local_path.h"
#include "platform/paths.h"
#include "support/failing_writer.h"

namespace fetch_test {
namespace {

class BodyFileTest : public FetchFixture {
 protected:
  std::vector<std::string> QueuedUrls() {
    CSession::Guard queue(m_session->m_csQueue);
    std::vector<std::string> urls;
    for (const CDownloadItem* item : m_session->m_queue) urls.push_back(item->m_strUrl);
    return urls;
  }

  // Puts a file where the entry's folder must go, so its file cannot even be begun; the folder's
  // path, for the reason.
  std::filesystem::path BlockFolderOf(const CDownloadItem& item) {
    std::string folder, local;
    EXPECT_TRUE(MakeLocalPath(item, Session(), folder, local));
    folder.pop_back();
    const std::filesystem::path blocker = ToNativePath(folder);
    m_sandbox.Write(blocker.lexically_relative(m_sandbox.Path()).string(), "in the way");
    return blocker;
  }
};

TEST_F(BodyFileTest, ALongBodyGoesToItsFileWhileItArrivesAndAShortOneStaysInMemory) {
  if (!OutputFile::Supported()) {
    GTEST_SKIP() << "this system's writer keeps a long body in memory while it arrives";
  }
  const struct {
    const char* name;
    size_t size;
    bool announced;
    bool toFile;
  } cases[] = {
      {"long, announced", 2 * kBodyInMemoryBytes + 123, true, true},
      {"long, unannounced", 2 * kBodyInMemoryBytes + 123, false, true},
      {"just the in-memory size", kBodyInMemoryBytes, true, false},
      {"short", 5000, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path =
        std::string("/big/") + (c.announced ? "a" : "u") + std::to_string(c.size) + ".jpg";
    const std::string bytes = ImageBytes(c.size);
    m_server.Route(path, Reply{.body = bytes, .noContentLength = !c.announced});
    auto item = Item(m_server.Url(path), true);
    std::string folder, local;
    ASSERT_TRUE(MakeLocalPath(*item, Session(), folder, local));
    OutputFile file(DownloadFolder(Session()), local);
    m_limits.spill = &file;
    ASSERT_TRUE(RunFetch(*item));
    EXPECT_EQ(file.Active(), c.toFile);
    if (c.toFile) {
      // Nothing of it is held in memory any more.
      EXPECT_EQ(m_body.capacity(), std::string().capacity());
      EXPECT_EQ(file.Size(), c.size);
      EXPECT_TRUE(file.Map() == bytes);
      ASSERT_TRUE(file.Commit());
    } else {
      EXPECT_TRUE(m_body == bytes);
      ASSERT_TRUE(ReplaceFileContents(ToNativePath(local), m_body));
    }
    EXPECT_TRUE(Sandbox::Read(ToNativePath(local)) == bytes);
  }
  EXPECT_EQ(m_sandbox.Files().size(), std::size(cases));
}

TEST_F(BodyFileTest, APageBeyondTheMemorySizeIsScannedWholeFromItsFile) {
  std::string page = "<html><body><a href=\"near.html\">near</a>";
  page += std::string(2 * kBodyInMemoryBytes, ' ');
  page += "<a href=\"far.html\">far</a></body></html>";
  m_server.Route("/site/long.html", Reply::Text(page));
  auto item = Item(m_server.Url("/site/long.html"), false);
  ASSERT_TRUE(RunProcess(*item));
  EXPECT_EQ(QueuedUrls(), (std::vector<std::string>{m_server.Url("/site/near.html"),
                                                    m_server.Url("/site/far.html")}));
  ASSERT_EQ(m_sandbox.Files(), std::vector<std::string>{"long.html"});
  EXPECT_TRUE(Sandbox::Read(m_sandbox.Path() / "long.html") == page);
}

// A long body that breaks off, or whose file cannot be made, fails its entry and leaves the disk
// as it was.
TEST_F(BodyFileTest, AFailedLongBodyLeavesNothingBehind) {
  if (!OutputFile::Supported()) {
    GTEST_SKIP() << "this system's writer keeps a long body in memory while it arrives";
  }
  const std::string bytes = ImageBytes(2 * kBodyInMemoryBytes);
  m_server.Route("/cut/a.jpg", Reply{.body = bytes, .dropAfter = kBodyInMemoryBytes + 5000});
  m_server.Route("/blocked/a.jpg", Reply{.body = bytes});
  m_sandbox.Write("keep.txt", "kept");
  {
    auto item = Item(m_server.Url("/cut/a.jpg"), true);
    EXPECT_FALSE(RunProcess(*item));
    ExpectOutcome(*item, ItemFailed, LogError, IDS_DOWNLOAD_FAILED);
  }
  {
    NewSession(SessionHtmlScan);
    Settings().AppendSourcePath = true;
    auto item = Item(m_server.Url("/blocked/a.jpg"), true);
    const std::filesystem::path blocker = BlockFolderOf(*item);
    EXPECT_FALSE(RunProcess(*item));
    EXPECT_EQ(item->m_nState.Get(), ItemFailed);
    // Failed while it arrived: nothing of it was counted as downloaded.
    EXPECT_EQ(LogWithReasons(),
              (std::vector<Line>{{LogError, IDS_WRITE_FAILED, item->m_strUrl},
                                 {LogError, IDS_REASON, blocker.string() + ": Not a directory"}}));
  }
  std::vector<std::string> files = m_sandbox.Files();
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files.size(), 2u);
  EXPECT_EQ(files.back(), "keep.txt");
}

// A long page whose file cannot even be begun is still scanned whole, from memory, before its
// write fails: its links are not lost with it.
TEST_F(BodyFileTest, ALongPageWhoseFileCannotBeMadeIsStillScanned) {
  if (!OutputFile::Supported()) {
    GTEST_SKIP() << "this system's writer keeps a long body in memory while it arrives";
  }
  std::string page = "<html><body>" + std::string(2 * kBodyInMemoryBytes, ' ');
  page += "<a href=\"far.html\">far</a></body></html>";
  m_server.Route("/site/long.html", Reply::Text(page));
  Settings().AppendSourcePath = true;
  auto item = Item(m_server.Url("/site/long.html"), false);
  const std::filesystem::path blocker = BlockFolderOf(*item);
  EXPECT_FALSE(RunProcess(*item));
  EXPECT_EQ(QueuedUrls(), std::vector<std::string>{m_server.Url("/site/far.html")});
  const std::vector<Line> log = LogWithReasons();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], (Line{LogError, IDS_WRITE_FAILED, item->m_strUrl}));
  EXPECT_EQ(log.back(), (Line{LogError, IDS_REASON, blocker.string() + ": Not a directory"}));
}

// The writer the pipeline is given reaches every output file of its entries: a write it fails
// ends the entry with 168 and the disk's reason and keeps the file that stood there, whether the
// body was held in memory or went to its file while it arrived; the next entry is written.
TEST_F(BodyFileTest, AWriteTheDiskFailsEndsItsEntryAndKeepsTheOldFile) {
  support::FailingWriter disk({"a.jpg"});
  m_limits.writeFaults = &disk;
  for (const size_t size : {size_t{5000}, 2 * kBodyInMemoryBytes + 1}) {
    SCOPED_TRACE(size);
    NewSession(SessionHtmlScan);
    Settings().DuplicateAction = DuplicateOverwrite;
    Settings().AppendSourcePath = true;  // a folder of its own for each case
    const std::string folder = "/disk" + std::to_string(size) + "/";
    m_server.Route(folder + "a.jpg", Reply{.body = ImageBytes(size)});
    m_server.Route(folder + "b.jpg", Reply{.body = ImageBytes(size)});
    auto failing = Item(m_server.Url(folder + "a.jpg"), true);
    auto passing = Item(m_server.Url(folder + "b.jpg"), true);
    std::string ignored, local;
    ASSERT_TRUE(MakeLocalPath(*failing, Session(), ignored, local));
    const std::filesystem::path target = ToNativePath(local);
    m_sandbox.Write(target.lexically_relative(m_sandbox.Path()).string(), "old");

    EXPECT_FALSE(RunProcess(*failing));
    EXPECT_EQ(failing->m_nState.Get(), ItemFailed);
    EXPECT_EQ(
        LogWithReasons(),
        (std::vector<Line>{{LogError, IDS_WRITE_FAILED, failing->m_strUrl},
                           {LogError, IDS_REASON, target.string() + ": No space left on device"}}));
    EXPECT_EQ(Sandbox::Read(target), "old");
    EXPECT_TRUE(RunProcess(*passing));
    EXPECT_TRUE(Sandbox::Read(target.parent_path() / "b.jpg") == ImageBytes(size));
  }
  std::vector<std::string> files = m_sandbox.Files();
  EXPECT_EQ(files.size(), 4u);  // the two old files and the two written ones: nothing else
}

}  // namespace
}  // namespace fetch_test
