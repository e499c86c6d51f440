// The writer: folders made on the way, the body written whole, and every failure (a folder that
// cannot be made, a target that cannot be replaced, a write that fails half-way) ending the entry
// with 168 while everything on disk stays as it was.
#include "fetch/save_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "core/download_item.h"
#include "core/ref_counted.h"
#include "core/session.h"
#include "platform/system.h"
#include "settings/messages.h"
#include "support/sandbox.h"
#include "support/session_builder.h"

namespace {

class SaveFileTest : public SandboxedTest {
 protected:
  SaveFileTest() : m_session(support::SessionBuilder(SessionHtmlScan).Build()) {
    m_item.Init(*m_session, "http://h/dir/a.jpg", std::string(), true, 2);
    m_item.m_nState = ItemDone;  // as the fetch leaves it
  }

  // folder and name relative to the sandbox, '\'-separated as the mapping gives them.
  bool Save(const std::string& folder, const std::string& name, std::string body) {
    const std::string base = m_sandbox.Str() + "\\" + folder + (folder.empty() ? "" : "\\");
    m_body = std::move(body);
    return Applied(SaveFile(m_item, *m_session, base, base + name, m_body));
  }
  // Ends the entry with what the write gave, as the pipeline does.
  bool Applied(const StepResult& saved) {
    if (!saved.Passed()) m_item.SetOutcome(*m_session, saved.outcome());
    return saved.Passed();
  }

  std::vector<int32_t> LoggedIds() const {
    std::vector<int32_t> ids;
    for (const LogRecord& record : m_session->LogSnapshot()) ids.push_back(record.stringId);
    return ids;
  }

  // 168 for the URL, then the reason: the local path (or the part of it that failed) and the
  // system's text.
  void ExpectWriteFailed(const std::string& reason) {
    EXPECT_EQ(m_item.m_nState.Get(), ItemFailed);
    EXPECT_EQ(LoggedIds(), (std::vector<int32_t>{IDS_WRITE_FAILED, IDS_REASON}));
    ASSERT_EQ(m_session->LogSize(), 2u);
    EXPECT_EQ(m_session->LogSnapshot()[0].kind, LogError);
    EXPECT_EQ(m_session->LogSnapshot()[0].argument, "http://h/dir/a.jpg");
    EXPECT_EQ(m_session->LogSnapshot()[1].kind, LogError);
    EXPECT_EQ(m_session->LogSnapshot()[1].argument, reason);
    EXPECT_EQ(m_session->m_nFailed.Get(), 1);
  }

  CRefHolder<CSession> m_session;
  CDownloadItem m_item;
  std::string m_body;
};

TEST_F(SaveFileTest, WritesTheWholeBodyIntoNewFoldersAndTakesItsMemory) {
  // Any size: through a temporary file renamed in.
  for (const size_t size : {size_t{300000}, kBodyInMemoryBytes + 1}) {
    SCOPED_TRACE(size);
    const std::string body(size, 'q');
    const std::string folder = "h" + std::to_string(size);
    EXPECT_TRUE(Save(folder + "\\dir\\deeper", "a.jpg", body));
    EXPECT_EQ(Sandbox::Read(m_sandbox.Path() / folder / "dir/deeper/a.jpg"), body);
    EXPECT_TRUE(m_body.empty());
    // Nothing else is left behind: no temporary file.
    EXPECT_EQ(m_sandbox.Files(), std::vector<std::string>{folder + "/dir/deeper/a.jpg"});
    std::filesystem::remove_all(m_sandbox.Path() / folder);
  }
  EXPECT_EQ(m_item.m_nState.Get(), ItemDone);
  EXPECT_EQ(m_session->LogSize(), 0u);
}

TEST_F(SaveFileTest, ReplacesAnExistingFileAndWritesEmptyBodies) {
  m_sandbox.Write("a.jpg", "old and longer contents");
  EXPECT_TRUE(Save("", "a.jpg", "new"));
  EXPECT_EQ(Sandbox::Read(m_sandbox.Path() / "a.jpg"), "new");
  EXPECT_TRUE(Save("", "b.jpg", ""));
  EXPECT_EQ(m_sandbox.Files(), (std::vector<std::string>{"a.jpg", "b.jpg"}));
  EXPECT_EQ(m_session->LogSize(), 0u);
}

TEST_F(SaveFileTest, AFolderThatCannotBeMadeFailsWithNothingChanged) {
  // A regular file where the folder must be.
  m_sandbox.Write("h", "a file, not a folder");
  EXPECT_FALSE(Save("h\\dir", "a.jpg", "contents of the body"));
  // Windows names the file that could not be made, POSIX the part of the path in the way.
  ExpectWriteFailed(kWindowsSystem ? m_sandbox.Str() + "\\h\\dir\\a.jpg: No such file or directory"
                                   : m_sandbox.Str() + "/h: Not a directory");
  EXPECT_EQ(m_sandbox.Files(), std::vector<std::string>{"h"});
  EXPECT_EQ(Sandbox::Read(m_sandbox.Path() / "h"), "a file, not a folder");
}

TEST_F(SaveFileTest, ATargetThatCannotBeReplacedFailsWithNothingChanged) {
  // A folder stands where the file must go.
  m_sandbox.Write("a.jpg/inside.txt", "kept");
  EXPECT_FALSE(Save("", "a.jpg", "contents of the body"));
  ExpectWriteFailed(m_sandbox.Str() + (kWindowsSystem ? "\\" : "/") + "a.jpg: Is a directory");
  EXPECT_EQ(m_sandbox.Files(), std::vector<std::string>{"a.jpg/inside.txt"});
}

#ifndef _WIN32
// Makes every write past the given size fail with EFBIG, as a full disk would fail it, for the
// life of the object (the whole process: the tests here run no other thread that writes files).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &m_old);
    rlimit limited = m_old;
    limited.rlim_cur = bytes;
    m_ok = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    m_handler = std::signal(SIGXFSZ, SIG_IGN);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_handler);
  }
  bool Ok() const { return m_ok; }

 private:
  rlimit m_old{};
  bool m_ok = false;
  void (*m_handler)(int) = nullptr;
};

TEST_F(SaveFileTest, AWriteThatFailsHalfWayKeepsTheGoodFile) {
  const std::string good(10000, 'g');
  m_sandbox.Write("dir/a.jpg", good);
  {
    FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.Ok());
    EXPECT_FALSE(Save("dir", "a.jpg", std::string(20000, 'n')));
  }
  ExpectWriteFailed(m_sandbox.Str() + "/dir/a.jpg: File too large");
  EXPECT_EQ(Sandbox::Read(m_sandbox.Path() / "dir/a.jpg"), good);
  EXPECT_EQ(m_sandbox.Files(), std::vector<std::string>{"dir/a.jpg"});
}

// A write under a new name that fails, in an existing folder or in one made for it, leaves no
// part of the file under any name, written in place or (past the in-place size) unnamed first.
TEST_F(SaveFileTest, ANewFileWhoseWriteFailsHalfWayLeavesNothing) {
  m_sandbox.Write("dir/other.jpg", "kept");
  {
    FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.Ok());
    for (const size_t size : {size_t{20000}, kBodyInMemoryBytes + 1}) {
      SCOPED_TRACE(size);
      EXPECT_FALSE(Save("dir", "a.jpg", std::string(size, 'n')));
      EXPECT_FALSE(Save("new\\deeper", "b.jpg", std::string(size, 'n')));
    }
  }
  EXPECT_EQ(m_sandbox.Files(), std::vector<std::string>{"dir/other.jpg"});
  EXPECT_EQ(Sandbox::Read(m_sandbox.Path() / "dir/other.jpg"), "kept");
  EXPECT_EQ(m_item.m_nState.Get(), ItemFailed);
}

// Below the download folder a symbolic link is followed only when this user (root, as the tests
// run) or root owns it; one of another user fails the entry with the link named, and nothing is
// written where it points.
TEST_F(SaveFileTest, FollowsOnlyTheUsersOwnSymbolicLinksBelowTheDownloadFolder) {
  m_session->m_settings.DownloadPath = m_sandbox.Str() + "/dl";
  m_sandbox.Write("dl/keep.txt", "x");
  m_sandbox.Write("elsewhere/keep.txt", "x");
  const std::filesystem::path link = m_sandbox.Path() / "dl/site";
  std::filesystem::create_directory_symlink(m_sandbox.Path() / "elsewhere", link);

  // Owned by the user: followed, as for a sub-folder moved to another disk.
  EXPECT_TRUE(Save("dl\\site\\pics", "a.jpg", "own link"));
  EXPECT_EQ(Sandbox::Read(m_sandbox.Path() / "elsewhere/pics/a.jpg"), "own link");

  ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
  EXPECT_FALSE(Save("dl\\site\\more", "a.jpg", "through a foreign link"));
  ExpectWriteFailed(link.string() +
                    ": a symbolic link of another user (uid 65534) is not followed");
  EXPECT_EQ(Sandbox::Read(m_sandbox.Path() / "elsewhere/pics/a.jpg"), "own link");
  EXPECT_EQ(m_sandbox.Files(), (std::vector<std::string>{"dl/keep.txt", "elsewhere/keep.txt",
                                                         "elsewhere/pics/a.jpg"}));
}

// The worker keeps its last folder open: one removed (or removed and made again) since is
// found again by its path. On tmpfs an unnamed file can still be made in a removed folder, and
// only its link fails, so the case runs there too where there is one.
TEST_F(SaveFileTest, AFolderRemovedBetweenTwoWritesIsMadeAgain) {
  std::vector<std::filesystem::path> roots{m_sandbox.Path()};
  std::error_code error;
  if (std::filesystem::is_directory("/dev/shm", error))
    roots.push_back("/dev/shm/ng-save-" + std::to_string(getpid()));
  for (const std::filesystem::path& root : roots) {
    for (const bool remake : {false, true}) {
      SCOPED_TRACE(root.string() + (remake ? ", made again" : ", removed"));
      const std::filesystem::path dl = root / "dl";
      m_session->m_settings.DownloadPath = dl.string();
      std::string body = "first";
      ASSERT_TRUE(Applied(SaveFile(m_item, *m_session, dl.string() + "\\sub\\",
                                   dl.string() + "\\sub\\a.jpg", body)));
      std::filesystem::remove_all(dl);
      if (remake) std::filesystem::create_directories(dl / "sub");
      body = "second";
      ASSERT_TRUE(Applied(SaveFile(m_item, *m_session, dl.string() + "\\sub\\",
                                   dl.string() + "\\sub\\b.jpg", body)));
      EXPECT_EQ(Sandbox::Read(dl / "sub/b.jpg"), "second");
      EXPECT_FALSE(std::filesystem::exists(dl / "sub/a.jpg"));
      std::filesystem::remove_all(dl);
    }
    if (root != m_sandbox.Path()) std::filesystem::remove_all(root);
  }
  EXPECT_EQ(m_session->LogSize(), 0u);
}

TEST(ReplaceFileContents, LeavesNoTemporaryFileWhenTheWriteFails) {
  Sandbox sandbox;
  const std::string good = "good";
  sandbox.Write("x.bin", good);
  {
    FileSizeLimit limit(1024);
    ASSERT_TRUE(limit.Ok());
    EXPECT_FALSE(ReplaceFileContents(sandbox.Path() / "x.bin", std::string(5000, 'z')));
    EXPECT_TRUE(ReplaceFileContents(sandbox.Path() / "y.bin", std::string(1000, 'y')));
  }
  EXPECT_EQ(Sandbox::Read(sandbox.Path() / "x.bin"), good);
  EXPECT_EQ(sandbox.Files(), (std::vector<std::string>{"x.bin", "y.bin"}));
}
#endif

}  // namespace
