// The mapping of entries about to be written, against one registry of the run's files: names
// that another entry of the run wrote or is writing are never handed out again, while files from
// before the run are replaced as the duplicate rules say.
#include "links/written_files.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/download_item.h"
#include "core/ref_counted.h"
#include "core/session.h"
#include "links/local_path.h"
#include "support/sandbox.h"
#include "support/session_builder.h"

namespace {

class WrittenFilesTest : public SandboxedTest {
 protected:
  // A session of the test (they share the download folder); sessions[0] exists from the start.
  CSession& AddSession() {
    m_sessions.push_back(support::SessionBuilder(SessionTemporary)
                             .With([&](SessionSettings& s) { s.DownloadPath = m_sandbox.Str(); })
                             .Build());
    return *m_sessions.back();
  }
  CSession& First() { return m_sessions.empty() ? AddSession() : *m_sessions.front(); }

  // Maps the URL for session as the pipeline does, holding the claim in claim; the name mapped,
  // or "" when the mapping refused the entry.
  std::string Map(CSession& session, const std::string& url, bool bFile, WrittenFileClaim& claim) {
    CDownloadItem item;
    item.Init(session, url, std::string(), bFile, 2);
    std::string folder;
    std::string path;
    if (!MakeLocalPath(item, session, folder, path, claim, m_files)) return std::string();
    return path.substr(folder.size());
  }
  // The same for an entry that is then written (a file of that name appears) and done.
  std::string MapAndWrite(CSession& session, const std::string& url, bool bFile = true) {
    WrittenFileClaim claim;
    const std::string name = Map(session, url, bFile, claim);
    if (!name.empty()) m_sandbox.Write(name, url);
    return name;
  }
  void Touch(const std::string& name) { m_sandbox.Write(name, "there before"); }

  CWrittenFiles m_files;
  std::vector<CRefHolder<CSession>> m_sessions;
};

TEST_F(WrittenFilesTest, AnotherUrlsFileOfThisRunIsNeverReplaced) {
  struct Case {
    int32_t action;
    bool prefix;
    const char* leaf;                // the last segment of /1/<leaf>, /2/<leaf>, ...
    std::vector<std::string> names;  // mapped in turn; "" refused
  };
  const Case cases[] = {
      {DuplicateOverwrite, true, "pic.jpg", {"pic.jpg", "apic.jpg", "bpic.jpg"}},
      {DuplicateOverwrite, false, "pic.jpg", {"pic.jpg", "pica.jpg", "picb.jpg"}},
      {DuplicateIgnore, true, "list.php", {"list.php", "alist.php", "blist.php"}},  // pages
      {DuplicateIgnore, true, "pic.jpg", {"pic.jpg", "", ""}},  // files are refused, as before
      {DuplicateRename, true, "pic.jpg", {"pic.jpg", "apic.jpg", "bpic.jpg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "action " << c.action << " prefix " << c.prefix << " " << c.leaf);
    Sandbox sandbox;
    CSession& session = AddSession();
    session.m_settings.DownloadPath = sandbox.Str();
    session.m_settings.DuplicateAction = c.action;
    session.m_settings.PrefixRename = c.prefix;
    for (size_t i = 0; i < c.names.size(); ++i) {
      const std::string url = "http://host/" + std::to_string(i + 1) + "/" + c.leaf;
      WrittenFileClaim claim;
      const std::string name = Map(session, url, true, claim);
      EXPECT_EQ(name, c.names[i]) << url;
      if (!name.empty()) sandbox.Write(name, url);
    }
  }
}

TEST_F(WrittenFilesTest, PastTheLettersNamesAreNumberedAndNothingIsRefused) {
  CSession& session = First();
  session.m_settings.DuplicateAction = DuplicateOverwrite;
  std::vector<std::string> names;
  for (int i = 1; i <= 30; ++i) {
    names.push_back(MapAndWrite(session, "http://host/" + std::to_string(i) + "/pic.jpg"));
  }
  EXPECT_EQ(names[0], "pic.jpg");
  EXPECT_EQ(names[26], "zpic.jpg");
  EXPECT_EQ(std::vector<std::string>(names.begin() + 27, names.end()),
            (std::vector<std::string>{"pic-1.jpg", "pic-2.jpg", "pic-3.jpg"}));
  // A number another URL's name already holds is passed over.
  Touch("pic-5.jpg");
  EXPECT_EQ(MapAndWrite(session, "http://host/31/pic.jpg"), "pic-4.jpg");
  EXPECT_EQ(MapAndWrite(session, "http://host/32/pic.jpg"), "pic-6.jpg");
  // A name without extension gets its letter and number all the same.
  EXPECT_EQ(MapAndWrite(session, "http://host/1/README"), "README");
  EXPECT_EQ(MapAndWrite(session, "http://host/2/README"), "aREADME");
  EXPECT_EQ(m_files.Size(), 34u);  // one entry per file written
}

TEST_F(WrittenFilesTest, AFileFromBeforeTheRunIsReplacedAndTheSameUrlKeepsItsName) {
  CSession& session = First();
  session.m_settings.DuplicateAction = DuplicateOverwrite;
  Touch("pic.jpg");
  Touch("index.html");
  EXPECT_EQ(MapAndWrite(session, "http://host/pic.jpg"), "pic.jpg");
  // The same URL again (no repeat rule, or a retry) keeps its name; another does not.
  EXPECT_EQ(MapAndWrite(session, "http://host/pic.jpg"), "pic.jpg");
  EXPECT_EQ(MapAndWrite(session, "http://host/x/pic.jpg"), "apic.jpg");
  session.m_settings.DuplicateAction = DuplicateIgnore;
  EXPECT_EQ(MapAndWrite(session, "http://host/", false), "index.html");  // a re-run refreshes
  EXPECT_EQ(MapAndWrite(session, "http://host/", false), "index.html");
  EXPECT_EQ(MapAndWrite(session, "http://host/index.html", false), "aindex.html");
}

TEST_F(WrittenFilesTest, TwoSessionsMappingBeforeEitherWritesGetTwoNames) {
  CSession& one = First();
  CSession& two = AddSession();
  for (CSession* session : {&one, &two}) session->m_settings.DuplicateAction = DuplicateOverwrite;
  WrittenFileClaim first;
  WrittenFileClaim second;
  EXPECT_EQ(Map(one, "http://a/pic.jpg", true, first), "pic.jpg");
  EXPECT_EQ(Map(two, "http://b/pic.jpg", true, second), "apic.jpg");
  // Even the same URL: the other session's file would be lost all the same.
  WrittenFileClaim third;
  EXPECT_EQ(Map(two, "http://a/pic.jpg", true, third), "bpic.jpg");
  // The same session and URL while its claim is held: the same name.
  WrittenFileClaim again;
  EXPECT_EQ(Map(one, "http://a/pic.jpg", true, again), "pic.jpg");

  // Under Rename and Ignore alike, a claimed name counts as taken.
  two.m_settings.DuplicateAction = DuplicateRename;
  WrittenFileClaim renamed;
  EXPECT_EQ(Map(two, "http://c/pic.jpg", true, renamed), "cpic.jpg");
  two.m_settings.DuplicateAction = DuplicateIgnore;
  WrittenFileClaim refused;
  EXPECT_EQ(Map(two, "http://d/pic.jpg", true, refused), "");
}

TEST_F(WrittenFilesTest, AClaimWhoseEntryWroteNothingHoldsNoName) {
  CSession& one = First();
  CSession& two = AddSession();
  for (CSession* session : {&one, &two}) session->m_settings.DuplicateAction = DuplicateOverwrite;
  {
    WrittenFileClaim failed;
    EXPECT_EQ(Map(one, "http://a/pic.jpg", true, failed), "pic.jpg");
  }  // the fetch failed: no file stands there
  EXPECT_EQ(MapAndWrite(two, "http://b/pic.jpg"), "pic.jpg");
  EXPECT_EQ(MapAndWrite(one, "http://a/pic.jpg"), "apic.jpg");  // now it does
  // A file of this run deleted since holds nothing to keep: its name is free again.
  std::filesystem::remove(m_sandbox.Path() / "pic.jpg");
  EXPECT_EQ(MapAndWrite(one, "http://a/pic.jpg"), "pic.jpg");
  EXPECT_EQ(m_files.Size(), 2u);  // one entry per name, whoever holds it
}

TEST_F(WrittenFilesTest, TwoSpellingsOfOneFolderMeet) {
  CSession& one = First();
  CSession& two = AddSession();
  two.m_settings.DownloadPath = m_sandbox.Str() + "//.//";
  for (CSession* session : {&one, &two}) session->m_settings.DuplicateAction = DuplicateOverwrite;
  WrittenFileClaim first;
  WrittenFileClaim second;
  EXPECT_EQ(Map(one, "http://a/pic.jpg", true, first), "pic.jpg");
  EXPECT_EQ(Map(two, "http://b/pic.jpg", true, second), "apic.jpg");
}

}  // namespace
