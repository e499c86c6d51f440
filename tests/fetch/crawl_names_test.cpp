// Crawls whose URLs meet on one local name in the flat layout: twelve folders' index pages, one
// page under three queries, a link "%2e" back to the start page's name, and a folder name too
// long for any file system. Every page that is logged as downloaded stands on disk whole under a
// name of its own. The session runs on the test's own thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "crawl_fixture.h"
#include "platform/paths.h"

namespace fetch_test {
namespace {

// A page whose bytes tell it from every other one.
std::string Page(const std::string& tag, const std::string& links = {}) {
  return "<html><body><p>" + tag + "</p>" + links + "</body></html>";
}

class CrawlNamesTest : public CrawlTest, public ::testing::WithParamInterface<int32_t> {
 protected:
  // Serves the body at path and remembers it.
  void Serve(const std::string& path, const std::string& body) {
    m_bodies[path] = body;
    m_server.Route(path, Reply::Text(body));
  }

  // Crawls from the start path with the parameter's DuplicateAction, then checks that every
  // served body was logged as downloaded and stands on disk exactly once; returns the files by
  // their name.
  std::map<std::string, std::string> CrawlAndRead(const std::string& start) {
    NewHtmlScan(start);
    Settings().DownloadLevel = 3;
    Settings().DuplicateAction = GetParam();
    Settings().PreventOutsideURL = false;  // the sub-folders' pages too
    CrawlHere();
    std::map<std::string, std::string> files;
    for (const std::string& name : m_sandbox.Files()) {
      files[name] = Sandbox::Read(m_sandbox.Path() / name);
    }
    std::vector<std::string> onDisk;
    for (const auto& [name, body] : files) onDisk.push_back(body);
    std::vector<std::string> served;
    const std::vector<Line> log = Log();
    for (const auto& [path, body] : m_bodies) {
      served.push_back(body);
      EXPECT_NE(std::find(log.begin(), log.end(), Line{LogInfo, IDS_FILE_DOWNLOADED, Url(path)}),
                log.end())
          << path;
    }

    std::sort(onDisk.begin(), onDisk.end());
    std::sort(served.begin(), served.end());
    EXPECT_EQ(onDisk, served);
    return files;
  }

  std::map<std::string, std::string> m_bodies;  // by path on the server
};

TEST_P(CrawlNamesTest, TwelveFoldersIndexPagesEachKeepAFile) {
  std::string links;
  for (int i = 1; i <= 12; ++i) {
    const std::string folder = "/site/d" + std::to_string(i) + "/";
    links += "<a href=\"d" + std::to_string(i) + "/\">" + std::to_string(i) + "</a>";
    Serve(folder, Page("folder " + std::to_string(i)));
  }
  Serve("/site/index.html", Page("start", links));
  const std::map<std::string, std::string> files = CrawlAndRead("/site/index.html");

  // The start page keeps its name; the others take the letters in the order they came.
  std::vector<std::string> expected{"index.html"};
  for (char letter = 'a'; letter <= 'l'; ++letter)
    expected.push_back(letter + std::string("index.html"));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(m_sandbox.Files(), expected);
  EXPECT_EQ(files.at("index.html"), m_bodies.at("/site/index.html"));
  EXPECT_EQ(files.at("aindex.html"), m_bodies.at("/site/d1/"));
  EXPECT_EQ(files.at("lindex.html"), m_bodies.at("/site/d12/"));
}

TEST_P(CrawlNamesTest, OnePageUnderThreeQueriesKeepsThreeFiles) {
  Serve("/site/start.html", Page("start",
                                 "<a href=\"list?page=1\">1</a> <a href=\"list?page=2\">2</a>"
                                 " <a href=\"list?page=3\">3</a>"));
  for (const char* page : {"1", "2", "3"}) {
    Serve("/site/list?page=" + std::string(page), Page("list page " + std::string(page)));
  }
  const std::map<std::string, std::string> files = CrawlAndRead("/site/start.html");
  EXPECT_EQ(m_sandbox.Files(),
            (std::vector<std::string>{"alist.html", "blist.html", "list.html", "start.html"}));
  EXPECT_EQ(files.at("list.html"), m_bodies.at("/site/list?page=1"));
  EXPECT_EQ(files.at("blist.html"), m_bodies.at("/site/list?page=3"));
}

// "%2e" decodes to "." and so to the folder's default name: the start page's own.
TEST_P(CrawlNamesTest, ALinkToDotEscapedKeepsTheStartPage) {
  Serve("/site/index.html", Page("start", "<a href=\"%2e\">dot</a>"));
  Serve("/site/%2e", Page("the escaped dot"));
  const std::map<std::string, std::string> files = CrawlAndRead("/site/index.html");
  EXPECT_EQ(m_sandbox.Files(), (std::vector<std::string>{"aindex.html", "index.html"}));
  EXPECT_EQ(files.at("index.html"), m_bodies.at("/site/index.html"));
}

// Ignore replaces pages, Overwrite everything: neither may replace what this run wrote.
INSTANTIATE_TEST_SUITE_P(DuplicateActions, CrawlNamesTest,
                         ::testing::Values(DuplicateIgnore, DuplicateOverwrite),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                           return info.param == DuplicateIgnore ? std::string("Ignore")
                                                                : std::string("Overwrite");
                         });

// A folder name of 600 bytes (300 two-byte letters) is cut to one a file system takes, at a
// letter's boundary, and the file is saved there.
TEST_F(CrawlTest, AFolderNameBeyondTheFileSystemsLimitIsCut) {
  std::string longFolder;
  for (int i = 0; i < 300; ++i) longFolder += "%C3%A9";
  const std::string path = "/site/" + longFolder + "/pic.jpg";
  const std::string body = ImageBytes(12000);
  m_server.Route(path, Reply{200, {}, body});
  NewHtmlScan(path);
  Settings().AppendSourcePath = true;
  CrawlHere();
  EXPECT_EQ(Log(), DownloadedLog({Url(path)}));
  const std::vector<std::string> files = m_sandbox.Files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(Sandbox::Read(m_sandbox.Path() / Utf8ToPath(files[0])), body);
  const std::filesystem::path saved = Utf8ToPath(files[0]);
  EXPECT_EQ(saved.filename(), "pic.jpg");
  for (const std::filesystem::path& segment : saved.parent_path()) {
    const std::string name = PathToUtf8(segment);
    EXPECT_LE(name.size(), 255u);
    EXPECT_NE(name.back(), '\xC3') << "a letter was split";
  }
}

}  // namespace
}  // namespace fetch_test
