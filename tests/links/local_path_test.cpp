#include "links/local_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/download_item.h"
#include "core/ref_counted.h"
#include "core/session.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "settings/filters.h"
#include "settings/messages.h"
#include "support/sandbox.h"
#include "support/session_builder.h"

namespace {

std::string Backslashed(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

std::string Repeat(const std::string& text, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += text;
  return out;
}

bool IsControlFree(const std::string& text) {
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

// A session whose downloads go to a sandbox folder, and the mapping of one entry at a time.
class LocalPathTest : public SandboxedTest {
 protected:
  LocalPathTest() : m_session(CRefHolder<CSession>::Adopt(new CSession())) {
    SetDownloadPath(m_sandbox.Str());
  }

  void SetDownloadPath(const std::string& path) {
    Settings().DownloadPath = path;
    m_base = Backslashed(path);
    while (!m_base.empty() && m_base.back() == ' ') m_base.pop_back();
    if (m_base.empty() || m_base.back() != '\\') m_base += '\\';
  }

  SessionSettings& Settings() { return m_session->m_settings; }

  bool Map(const std::string& url, bool bFile, const std::string& referer = std::string()) {
    CDownloadItem item;
    item.Init(*m_session, url, referer, bFile, 2);
    m_folder.clear();
    m_path.clear();
    return MakeLocalPath(item, *m_session, m_folder, m_path).Passed();
  }

  // The mapped path below the download folder; "<outside>" when it does not start with it.
  std::string Relative() const {
    if (m_path.compare(0, m_base.size(), m_base) != 0) return "<outside>";
    return m_path.substr(m_base.size());
  }
  std::string Name() const { return m_path.substr(m_folder.size()); }

  // Writes a file of that name into the download folder (the sandbox).
  void Touch(const std::string& relative) { m_sandbox.Write(relative, "x"); }

  CRefHolder<CSession> m_session;
  std::string m_base;  // the download folder as the mapping writes it
  std::string m_folder;
  std::string m_path;
};

struct NameCase {
  const char* url;
  bool bFile;
  const char* name;
};

TEST_F(LocalPathTest, NameComesFromLastSegmentCleaned) {
  const NameCase cases[] = {
      {"http://host/dir/", false, "index.html"},
      {"http://host/dir/page", false, "page.html"},
      {"http://host/dir/page", true, "page"},  // files get no ".html"
      {"http://host/dir/list.php?id=3/4", false, "list.php"},
      {"http://host/a%20b~c.jpg?x=1", true, "a b c.jpg"},
      {"http://host/x.jpg#part/2", true, "x.jpg"},
      {"http://host/q?a/b.jpg", true, "q"},  // cut at '?' before looking for '/'
      {"http://host/it's*a:b+c,d<e>f%22g%7Ch%5Ci.jpg", true, "itsabcdefghi.jpg"},
      {"http://host/Tom&Jerry!.gif", true, "Tom Jerry .gif"},
      {"http://host/name-~.jpg.-", true, "name- .jpg"},
      {"http://host/file%20%20", true, "file"},
      {"http://host/100%", true, "100%"},
      {"http://host/My%20Pics%2Fa.jpg", true, "My Picsa.jpg"},  // a decoded '/' goes
      {"http://host/Москва.jpg", true, "Москва.jpg"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.url);
    ASSERT_TRUE(Map(c.url, c.bFile));
    EXPECT_EQ(m_folder, m_base);
    EXPECT_EQ(Name(), c.name);
  }
}

TEST_F(LocalPathTest, UrlWithoutSlashFails) {
  for (const char* url : {"nourl", "mailto:someone", "host?a/b", "host#x/y"}) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(Map(url, true));
  }
}

// The mapping ends nothing itself: it hands back the name clash, and the pipeline applies it.
TEST_F(LocalPathTest, ARefusedNameIsHandedBackAsANameClash) {
  Settings().DuplicateAction = DuplicateRename;
  Touch("noext");
  for (const char* url : {"nourl", "http://host/noext"}) {
    SCOPED_TRACE(url);
    CDownloadItem item;
    item.Init(*m_session, url, "", true, 2);
    const StepResult result = MakeLocalPath(item, *m_session, m_folder, m_path);
    ASSERT_FALSE(result.Passed());
    EXPECT_EQ(result.outcome().state, ItemNameClash);
    EXPECT_EQ(result.outcome().messageId, IDS_NAME_CLASH);
    EXPECT_EQ(result.outcome().reason, "");
    EXPECT_EQ(item.m_nState, ItemWaiting);
  }
  EXPECT_EQ(m_session->LogSize(), 0u);
}

TEST_F(LocalPathTest, PrettyPathPadsSingleDigitFileNames) {
  Settings().PrettyPath = true;
  const NameCase cases[] = {
      {"http://host/7.jpg", true, "07.jpg"},  {"http://host/0.jpg", true, "0.jpg"},
      {"http://host/12.jpg", true, "12.jpg"}, {"http://host/7.html", false, "7.html"},
      {"http://host/a.jpg", true, "a.jpg"},   {"http://host/7", true, "7"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.url);
    ASSERT_TRUE(Map(c.url, c.bFile));
    EXPECT_EQ(Name(), c.name);
  }
}

struct FolderCase {
  const char* url;
  const char* referer;
  bool bFile;
  bool parent;
  bool pretty;
  const char* relative;  // expected path below the download folder
};

TEST_F(LocalPathTest, SourceFolderFollowsTheUrl) {
  const FolderCase cases[] = {
      {"http://www.host:8080/Pics/a.jpg", "", true, false, false, "www.host8080\\Pics\\a.jpg"},
      {"http://www.host:8080/Pics/a.jpg", "", true, false, true, "Host8080\\a.jpg"},
      {"http://cdn.other/x/1.jpg", "http://host/gallery/page1.html", true, true, false,
       "host\\gallery\\1.jpg"},
      {"http://cdn.other/x/1.jpg", "http://host/gallery/page1.html", true, false, false,
       "cdn.other\\x\\1.jpg"},
      {"http://host/a/b.html", "http://host/gallery/page1.html", false, true, false,
       "host\\a\\b.html"},  // a page keeps its own folder
      {"http://cdn.other/x/1.jpg", "", true, true, false, "cdn.other\\x\\1.jpg"},
      {"http://host/dir/a.html", "", false, false, false, "host\\dir\\a.html"},
      {"http://host/dir/a.shtml", "", false, false, false, "host\\dir\\a.shtml\\a.shtml"},
      {"http://host/gallery", "", false, false, false, "host\\gallery\\gallery.html"},
      {"http://host/", "", false, false, false, "host\\index.html"},
      {"http://host/d/?x=/y/z", "", false, false, false, "host\\d\\index.html"},
      {"http://host/a~b!c&d/x.jpg", "", true, false, false, "host\\a b c d\\x.jpg"},
      {"http://host/My%20Pics/a.jpg", "", true, false, false, "host\\My Pics\\a.jpg"},
      {"http://host/a%5cb/x.jpg", "", true, false, false, "host\\a b\\x.jpg"},
      {"http://host/a%20%20%20%20b/x.jpg", "", true, false, false, "host\\a b\\x.jpg"},
      {"http://host/a*b%3F%22c/x.jpg", "", true, false, false, "host\\abc\\x.jpg"},
      {"http://host/dir-~./x.jpg", "", true, false, false, "host\\dir\\x.jpg"},
      {"http://photos.example.com/summer_trip/img/pic1.jpg", "", true, false, true,
       "example.com\\Summer Trip\\pic1.jpg"},
  };
  Settings().AppendSourcePath = true;
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.url);
    Settings().AppendParentPath = c.parent;
    Settings().PrettyPath = c.pretty;
    ASSERT_TRUE(Map(c.url, c.bFile, c.referer));
    EXPECT_EQ(Relative(), c.relative);
    EXPECT_EQ(m_folder.back(), '\\');
  }
}

TEST_F(LocalPathTest, DownloadPathIsTrimmedAndClosed) {
  const std::string plain = m_sandbox.Str() + "/dl";
  for (const std::string& given : {plain, plain + "/", plain + "   "}) {
    SCOPED_TRACE(given);
    Settings().DownloadPath = given;
    ASSERT_TRUE(Map("http://host/a.jpg", true));
    EXPECT_EQ(m_path, Backslashed(plain) + "\\a.jpg");
  }
}

TEST_F(LocalPathTest, SourceFolderNeverChangesTheDownloadPath) {
  // The folder's trailing trim and blank folding apply to the appended part only.
  for (const std::string& sub :
       {std::string("pics-"), std::string("my  shots."), std::string("x~")}) {
    SCOPED_TRACE(sub);
    SetDownloadPath(m_sandbox.Str() + "/" + sub);
    Settings().AppendSourcePath = true;
    ASSERT_TRUE(Map("http://host/a.jpg", true));
    EXPECT_EQ(m_path, m_base + "host\\a.jpg");
    ASSERT_TRUE(Map("http://host/%7E-/a.jpg", true));  // a folder that trims to nothing
    EXPECT_EQ(m_path, m_base + "host\\a.jpg");
    ASSERT_TRUE(Map("http://?x/a.jpg", true));  // no source folder at all
    EXPECT_EQ(m_path, m_base + "index.html");
  }
}

struct PrettyCase {
  const char* in;
  const char* out;
};

TEST(PrettifyFolderTest, AppliesEveryRuleInOrder) {
  const PrettyCase cases[] = {
      {"host\\Pics\\a.jpg", "Host\\\\a.jpg"},  // the removed word leaves two backslashes
      {"www.host\\x", "Host\\X"},
      {"mybig\\x", "My\\X"},
      {"bigimg\\x", "\\x"},              // "img\" goes first, then the "big\" it leaves
      {"a\\BigImages\\b", "A\\Big\\B"},  // "Images\" comes first
      {"a\\galleries\\b", "A\\\\b"},     // "gallery\" does not occur in it
      {"x%20y", "X Y"},
      {"..\\..\\x", ".\\X"},  // four characters dropped while it starts with "..\"
      {"..\\", "..\\"},
      {"a--b", "A--b"},  // a capitalised '-' opens no word
      {"a b-c_d/e", "A B-C D/E"},
      {"Photos.Example.com\\Summer", "Example.com\\Summer"},
      {"example.com\\x", "Example.com\\X"},  // the first '.' belongs to ".com"
      {".com\\x", ".com\\X"},
      {"a.b.net\\c", "A.b.net\\C"},
      {"élan-ñu-ÿ", "Élan-Ñu-Ÿ"},
      {"москва-спб", "Москва-Спб"},
      {"ώρα-λόγος", "Ώρα-Λόγος"},
      {"€uro-ß", "€uro-ß"},        // no one-length upper case: unchanged
      {"\xE9t\xE9", "\xE9t\xE9"},  // a stray byte is no letter and still takes the first place
      {"", ""},
  };
  for (const PrettyCase& c : cases) {
    SCOPED_TRACE(c.in);
    std::string folder = c.in;
    PrettifyFolder(folder);
    EXPECT_EQ(folder, c.out);
  }
}

struct DatedCase {
  const char* downloadPath;
  const char* folder;
  const char* name;
  bool bFile;
  const char* folderOut;
  const char* nameOut;
};

TEST(NameDatedImageTest, MovesDateFoldersIntoPlainImageNames) {
  const DatedCase cases[] = {
      {"C:\\Download", "C:\\Download\\host\\gallery\\2007\\05\\12\\", "8a7f3c9e0d.jpg", true,
       "C:\\Download\\host\\gallery\\", "Img-2007-05-12.jpg"},
      {"C:\\Download", "C:\\Download\\host\\gallery\\2007\\05\\12\\", "42.jpg", true,
       "C:\\Download\\host\\gallery\\", "Img-2007-05-12-42.jpg"},
      {"C:\\Download", "C:\\Download\\host\\gallery\\2007\\05\\12\\", "sunset.jpg", true,
       "C:\\Download\\host\\gallery\\", "sunset.jpg"},  // a name that says something stays
      {"C:\\Download", "C:\\Download\\host\\gallery\\2007\\", "42.jpg", false,
       "C:\\Download\\host\\gallery\\", "42.jpg"},  // pages lose the folder digits only
      {"C:\\Download", "C:\\Download\\host\\v1.2\\3\\", "0123.png", true, "C:\\Download\\host\\v\\",
       "Img-1.2-3.png"},
      {"C:\\Download", "C:\\Download\\host\\x\\", "12345678.jpg.png", true,
       "C:\\Download\\host\\x\\", "Img-.png"},
      // The download folder's own digits are never trimmed.
      {"C:\\Shots\\2024", "C:\\Shots\\2024\\", "42.jpg", true, "C:\\Shots\\2024\\", "Img--42.jpg"},
      {"C:\\Shots\\2024", "C:\\Shots\\2024\\05\\", "42.jpg", true, "C:\\Shots\\2024\\",
       "Img-05-42.jpg"},
  };
  for (const DatedCase& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + c.name);
    CRefHolder<CSession> session =
        support::SessionBuilder(SessionTemporary)
            .With([&](SessionSettings& s) { s.DownloadPath = c.downloadPath; })
            .Build();
    CDownloadItem item;
    item.Init(*session, "http://host/x.jpg", "", c.bFile, 2);
    std::string folder = c.folder;
    std::string name = c.name;
    NameDatedImage(item, *session, folder, name);
    EXPECT_EQ(folder, c.folderOut);
    EXPECT_EQ(name, c.nameOut);
  }
}

TEST_F(LocalPathTest, SpecialTrickThreeRenamesDatedImages) {
  Settings().AppendSourcePath = true;
  Settings().SpecialTrick = 3;
  ASSERT_TRUE(Map("http://host/gallery/2007/05/12/8a7f3c9e0d.jpg", true));
  EXPECT_EQ(Relative(), "host\\gallery\\Img-2007-05-12.jpg");
  Settings().AppendSourcePath = false;
  ASSERT_TRUE(Map("http://host/gallery/2007/05/12/42.jpg", true));
  EXPECT_EQ(Relative(), "Img--42.jpg");
}

TEST_F(LocalPathTest, RenameFindsTheFirstFreeLetter) {
  Settings().DuplicateAction = DuplicateRename;
  Settings().PrefixRename = true;
  ASSERT_TRUE(Map("http://host/pic.jpg", true));
  EXPECT_EQ(Name(), "pic.jpg");
  Touch("pic.jpg");
  ASSERT_TRUE(Map("http://host/pic.jpg", true));
  EXPECT_EQ(Name(), "apic.jpg");
  Touch("apic.jpg");
  ASSERT_TRUE(Map("http://host/pic.jpg", true));
  EXPECT_EQ(Name(), "bpic.jpg");

  Settings().PrefixRename = false;
  ASSERT_TRUE(Map("http://host/pic.jpg", true));
  EXPECT_EQ(Name(), "pica.jpg");
  for (char letter = 'a'; letter <= 'z'; ++letter) Touch(std::string("pic") + letter + ".jpg");
  EXPECT_FALSE(Map("http://host/pic.jpg", true));

  Touch("noext");
  EXPECT_FALSE(Map("http://host/noext", true));  // nothing to put a letter before
  std::filesystem::create_directories(m_sandbox.Path() / "dir.jpg");
  ASSERT_TRUE(Map("http://host/dir.jpg", true));  // a folder of that name clashes too
  EXPECT_EQ(Name(), "dira.jpg");
}

TEST_F(LocalPathTest, IgnoreOverwritesPagesOnly) {
  Settings().DuplicateAction = DuplicateIgnore;
  Touch("index.html");
  Touch("pic.jpg");
  Touch("list.php");
  Touch("noext");
  ASSERT_TRUE(Map("http://host/", false));
  EXPECT_EQ(Name(), "index.html");
  ASSERT_TRUE(Map("http://host/list.php?id=2", false));
  EXPECT_EQ(Name(), "list.php");
  EXPECT_TRUE(Map("http://host/noext", true));  // no extension counts as a page
  EXPECT_FALSE(Map("http://host/pic.jpg", true));
  EXPECT_FALSE(Map("http://host/pic.jpg?v=2", false));  // the URL's extension decides

  Settings().DuplicateAction = DuplicateOverwrite;
  ASSERT_TRUE(Map("http://host/pic.jpg", true));
  EXPECT_EQ(Name(), "pic.jpg");
}

// Folder + name of 240 characters or more is brought under 240 by the three loops, the
// download folder is never cut into and the name keeps its extension.
TEST_F(LocalPathTest, LengthLoopsCutTheSourceFolderFirst) {
  // A download folder of exactly 60 characters with its separator (nothing is written there).
  const std::string root = "/ng-nowhere/";
  SetDownloadPath(root + std::string(59 - root.size(), 'p'));
  ASSERT_EQ(m_base.size(), 60u);
  Settings().AppendSourcePath = true;

  // 60 + "host\" + 170 + "\" + "x.jpg" = 241: one cut of ten characters.
  ASSERT_TRUE(Map("http://host/" + std::string(170, 's') + "/x.jpg", true));
  EXPECT_EQ(Relative(), "host\\" + std::string(161, 's') + "\\x.jpg");

  // Nine cuts at most, then the name is shortened to fit behind what is left.
  ASSERT_TRUE(
      Map("http://host/" + std::string(170, 's') + "/" + std::string(100, 'n') + ".jpg", true));
  EXPECT_EQ(m_folder, m_base + "host\\" + std::string(81, 's') + "\\");
  EXPECT_EQ(Name(), std::string(88, 'n') + ".jpg");
  EXPECT_EQ(m_path.size(), 239u);
}

TEST_F(LocalPathTest, LengthLoopsCutFolderLevelsOfARelativeDownloadPath) {
  // The level loop runs only when the first '\' stands after index 3; it stops at the
  // download folder's own separator.
  SetDownloadPath("ng-relative-dl");
  Settings().AppendSourcePath = true;
  const std::string folder = "host/" + std::string(20, 'a') + "/" + std::string(20, 'b') + "/";
  ASSERT_TRUE(Map("http://" + folder + std::string(186, 'n') + ".jpg", true));
  EXPECT_EQ(m_folder, m_base + "host\\" + std::string(20, 'a') + "\\");
  EXPECT_EQ(Name(), std::string(186, 'n') + ".jpg");

  ASSERT_TRUE(Map("http://" + folder + std::string(236, 'n') + ".jpg", true));
  EXPECT_EQ(m_folder, m_base + "host\\");
  EXPECT_EQ(Name(), std::string(215, 'n') + ".jpg");
  EXPECT_EQ(m_path.size(), 239u);
}

struct LongNameCase {
  std::string name;       // as it stands in the URL
  std::string decoded;    // the name the cut works on
  std::string extension;  // what the cut name must end with
  bool fileLike;          // a '.' in its last five characters: not taken as a source folder
};

TEST_F(LocalPathTest, LongNamesAreCutBehindALongDownloadPath) {
  // A 200-character download path with a 150-character name: the folder stays whole.
  const std::string root = "/ng-nowhere/";
  SetDownloadPath(root + std::string(200 - root.size(), 'd'));
  ASSERT_EQ(m_base.size(), 201u);
  const std::string n146 = std::string(146, 'n') + ".jpg";
  const std::string n150(150, 'n');
  const std::string longExtension = std::string(40, 'n') + "." + std::string(100, 'e');
  const std::string twoDots = std::string(70, 'n') + ".a.tar";
  const std::string accented = std::string(33, 'n') + "\xC3\xA9\xC3\xA9" + std::string(60, 'n');
  const LongNameCase cases[] = {
      {n146, n146, ".jpg", true},
      {n150, n150, "", false},                    // cut, never doubled
      {longExtension, longExtension, "", false},  // no room for that extension: cut as a whole
      {twoDots, twoDots, ".tar", true},
      {std::string(33, 'n') + "%C3%A9%C3%A9" + std::string(60, 'n') + ".jpg", accented + ".jpg",
       ".jpg", true},  // the cut falls inside the first accented letter and moves before it
  };
  for (const bool source : {false, true}) {
    Settings().AppendSourcePath = source;
    for (const LongNameCase& c : cases) {
      if (source && !c.fileLike) continue;  // its segment would become a folder as well
      SCOPED_TRACE(c.name + (source ? " with source folder" : ""));
      ASSERT_TRUE(Map("http://host/" + c.name, true));
      EXPECT_EQ(m_folder, source ? m_base + "host\\" : m_base);
      EXPECT_LT(m_path.size(), 240u);
      EXPECT_GE(Name().size(), 30u);
      const std::string name = Name();
      ASSERT_GE(name.size(), c.extension.size());
      EXPECT_EQ(name.substr(name.size() - c.extension.size()), c.extension);
      const std::string stem = name.substr(0, name.size() - c.extension.size());
      ASSERT_FALSE(stem.empty());
      EXPECT_EQ(c.decoded.compare(0, stem.size(), stem), 0) << stem;
      EXPECT_NE(stem.back(), '\xC3');  // no character split
      EXPECT_TRUE(IsInsideFolder(m_path, Settings().DownloadPath));
    }
  }
}

TEST_F(LocalPathTest, DownloadPathBeyondTheLimitKeepsANameOfThirty) {
  const std::string root = "/ng-nowhere/";
  SetDownloadPath(root + std::string(260 - root.size(), 'd'));
  Settings().AppendSourcePath = true;
  ASSERT_TRUE(Map("http://host/dir/" + std::string(60, 'n') + ".jpg", true));
  EXPECT_EQ(m_folder, m_base + "host\\dir\\");
  EXPECT_EQ(Name(), std::string(26, 'n') + ".jpg");
}

struct TreeCase {
  const char* url;
  bool bFile;
  bool keepQuery;
  const char* relative;  // '/' for the separator
};

// The host tree: a folder per host (and non-default port), the URL's folders decoded below it,
// names escaped only where a file system would refuse or change them; the source-path settings
// and the dated-image rule play no part in it.
TEST_F(LocalPathTest, HostTreeFollowsHostPortAndFolders) {
  Settings().FolderLayout = FolderLayoutHostTree;
  Settings().AppendSourcePath = true;
  Settings().PrettyPath = true;
  Settings().SpecialTrick = 3;
  const TreeCase cases[] = {
      {"http://Www.Host/docs/", false, false, "www.host/docs/index.html"},
      {"http://host/", false, false, "host/index.html"},
      {"http://host:8080/a/b.css", true, false, "host_8080/a/b.css"},
      {"http://host:80/img/2007/05/7.jpg", true, false, "host/img/2007/05/7.jpg"},
      {"https://host:443/x/", false, false, "host/x/index.html"},
      {"https://host:80/x.html", false, false, "host_80/x.html"},
      {"http://user:pw@host/a/b%20c/d%2Fe.png", true, false, "host/a/b c/d%2Fe.png"},
      {"http://host/a%3Fb/c%2A%7C.jpg", true, false, "host/a%3Fb/c%2A%7C.jpg"},
      {"http://host/dir./x%20.jpg%20", true, false, "host/dir%2E/x .jpg%20"},
      {"http://host/a//b/c.js", true, false, "host/a/b/c.js"},
      {"http://[::1]:8080/x.jpg", true, false, "[%3A%3A1]_8080/x.jpg"},
      {"http://host/page", false, false, "host/page.html"},
      {"http://host/page", true, false, "host/page"},
      {"file:///tmp/a/b.html", false, false, "localhost/tmp/a/b.html"},
      {"http://host/list?page=1#top", false, false, "host/list.html"},
      {"http://host/list?page=1#top", false, true, "host/list@page=1.html"},
      {"http://host/list.php?page=1&a=b", true, true, "host/list.php@page=1&a=b"},
      {"http://host/docs/?page=2", false, true, "host/docs/index@page=2.html"},
      {"http://host/a@b?c", false, true, "host/a%40b@c.html"},
      {"http://host/100%25?q=a%2Fb", false, true, "host/100%25@q=a%252Fb.html"},
      {"http://host/q?a=/b?c", false, true, "host/q@a=%2Fb%3Fc.html"},
      {"http://host/x?", false, true, "host/x@.html"},
      {"http://host/x?v=1.", true, true, "host/x@v=1%2E"},
  };
  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.url);
    Settings().KeepQueryInName = c.keepQuery;
    ASSERT_TRUE(Map(c.url, c.bFile));
    EXPECT_EQ(Relative(), Backslashed(c.relative));
    EXPECT_EQ(m_path.compare(0, m_folder.size(), m_folder), 0);
    EXPECT_EQ(m_folder.back(), '\\');
  }
  // An unknown layout number (the profile is not range-checked) is the default one.
  Settings().FolderLayout = 7;
  Settings().AppendSourcePath = false;
  ASSERT_TRUE(Map("http://host/dir/pic.jpg", true));
  EXPECT_EQ(Relative(), "pic.jpg");
}

// The query in the name, in both layouts: the flat one keeps its cleaned name in front of it.
// Distinct URLs that differ only in their query, in a '@' or an escape keep distinct names.
TEST_F(LocalPathTest, QueryNamesKeepDistinctUrlsApart) {
  Settings().KeepQueryInName = true;
  ASSERT_TRUE(Map("http://host/dir/list?page=1", false));
  EXPECT_EQ(Relative(), "list@page=1.html");
  ASSERT_TRUE(Map("http://host/dir/a~b.php?x=%7E", false));
  EXPECT_EQ(Relative(), "a b.php@x=%257E");

  const char* const urls[] = {
      "http://host/d/list",        "http://host/d/list?",        "http://host/d/list?p=1",
      "http://host/d/list?p=2",    "http://host/d/list?p=%31",   "http://host/d/list@p=1",
      "http://host/d/list%40p=1?", "http://host/d/list?p=1@",    "http://host/d/list?p=/",
      "http://host/d/list?p=%2F",  "http://host/d/list?p=%252F", "http://host/d/list.?p",
      "http://host/d/list?p.",     "http://host/d/list?p=%3F",   "http://host/d/list?p=?",
      "http://host/d/a/b?c",       "http://host/d/a%2Fb?c",      "http://host/d/?x",
  };
  for (const bool bFile : {true, false}) {
    for (const int32_t layout : {FolderLayoutDefault, FolderLayoutHostTree}) {
      Settings().FolderLayout = layout;
      std::vector<std::string> seen;
      for (const char* url : urls) {
        SCOPED_TRACE(std::string(url) + (bFile ? " file" : " page") + " layout " +
                     std::to_string(layout));
        ASSERT_TRUE(Map(url, bFile));
        for (const std::string& earlier : seen) EXPECT_NE(m_path, earlier);
        seen.push_back(m_path);
      }
    }
  }
}

// Links from web pages that try to leave the download folder or to write where no file can be.
const std::string kHostileUrls[] = {
    "http://host/..%2F..%2Fescape.jpg",
    "http://host/%2e%2e%5cx.jpg",
    "http://host/%2e%2e/%2e%2e/%2e%2e/x.jpg",
    "http://host/a/%2e%2e%2f%2e%2e%2f%2e%2e%2fetc/passwd",
    "http://host/../../x.jpg",
    "http://host/..\\..\\..\\x.jpg",
    "http://host/.%2e/.%2E%2f/x.jpg",
    "http://%2e%2e%5c%2e%2e%5c/x.jpg",
    "http://%2e%2e%2f%2e%2e%2f/x.jpg",
    "http://../../x.jpg",
    "http://host/./././x.jpg",
    "http://host/. ./.. /x.jpg",
    "http://host/%2e%2e%20/x.jpg",
    "http://host/..%5c..%5c..%5cx/a.jpg",
    "http://C:/Windows/x.jpg",
    "http://host/C%3A%5cWindows%5cx.jpg",
    "http://host/C%3A/x.jpg",
    "file:///C:/Windows/win.ini",
    "http:////etc/x.jpg",
    "http://%2F%2Fetc/x.jpg",
    "http:/\\\\server\\share\\x.jpg",
    "http://host/a%0d%0ab.jpg",
    "http://host/x%00.jpg",
    "http://host/evil.php%00.jpg",
    "http://host/%01%02%7f.jpg",
    "http://ho%00st/a%09b/c%0a/d.jpg",
    "http://host/%3F%3F%3F",
    "http://host/~~~",
    "http://host/..",
    "http://host/.",
    "http://host/%2e%2e",
    "http://host/%2e",
    "http://host/%20%20",
    "http://host/%20.",
    "http://host/.%20.",
    "http://host/a/.%20/%20./b",
    "http://host/%2F",
    "http://host/%5C",
    "http://host/'''---...",
    "http://host/dir/%2e%2e%2f",
    "http://host/%2e%2e%2f%2e%2e%2f",
    "http://host/CON",
    "http://host/nul.jpg",
    "http://host/aux/com1/x.jpg",
    "http://www./..\\../img\\x.jpg",
    "http://host/gallery/..%2f..%2f..%2f/img/pic.jpg",
    "http://host/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/q/r/s/t/u/v/w/x/y/z/..%2F..%2F..%2F/x.jpg",
    "http://host/a?/../../x",
    "http://host/a?..%2F..%2F..%5Cx",
    "http://host/?%00%0a",
    "http://host/..?..",
    "http://host/%2e%2e?",
    "http://host/?",
    "http://..:80/..?..",
    "http://..:..%2F/x.jpg",
    "http://host:%2e%2e/x.jpg",
    "http://host:8080/../x.jpg",
    "http://a@..%2F..%2F/x.jpg",
    "http://[..%2f..]:1/x.jpg",
    "http://%2e/%2e%2e/x?y",
    "http://%20/%20/?%20",
    "http://host./dir../x..",
    "http://CON:1/aux/x?com1",
    "http://host/x?" + std::string(300, 'q'),
};

std::vector<std::string> HostileUrls() {
  std::vector<std::string> urls(std::begin(kHostileUrls), std::end(kHostileUrls));
  std::string dots = "http://host/";
  for (int i = 0; i < 300; ++i) dots += "..%2F";
  urls.push_back(dots + "x.jpg");
  urls.push_back("http://host/" + std::string(5000, '/') + "a.jpg");
  std::string deep = "http://host/";
  for (int i = 0; i < 60; ++i) deep += "%2e%2e/";
  urls.push_back(deep + "x.jpg");
  urls.push_back("http://host/" + std::string(2000, '.') + "/" + std::string(300, '.'));
  return urls;
}

const char* const kHostileReferers[] = {
    "",
    "http://%2e%2e/%2e%2e/%2e%2e/page.html",
    "http://host/..\\..\\page.html",
    "http://host/%2e%2e%5c%2e%2e%5cpage.html",
    "http://C%3A/x/page.html",
    "http://host/%00/%0d/page.html",
};

class HostileUrlTest : public LocalPathTest, public ::testing::WithParamInterface<int> {};

// The mapped path of every hostile link, under every combination of the folder settings, lies
// inside the download folder; where the path is short enough to be written, writing it creates
// a file that really is inside the download folder.
TEST_P(HostileUrlTest, PathStaysInsideTheDownloadFolder) {
  const int variant = GetParam();
  if (variant == 1) {
    const std::string root = m_sandbox.Str() + "/";
    SetDownloadPath(root + std::string(200 - root.size(), 'd'));
  } else if (variant == 2) {
    if (kWindowsSystem) GTEST_SKIP() << "Windows drops the dots that end a name: no folder 'dl-..'";
    SetDownloadPath(m_sandbox.Str() + "/dl-..");
  }
  std::filesystem::create_directories(ToNativePath(Settings().DownloadPath.Get()));
  const std::filesystem::path downloadRoot =
      std::filesystem::canonical(ToNativePath(Settings().DownloadPath.Get()));
  Settings().DuplicateAction = DuplicateOverwrite;
  Settings().SpecialTrick = variant == 2 ? 3 : 0;

  for (const std::string& url : HostileUrls()) {
    // Each link starts from an empty download folder, so that no earlier file stands where
    // this one needs a folder.
    std::filesystem::remove_all(downloadRoot);
    std::filesystem::create_directories(downloadRoot);
    for (const char* referer : kHostileReferers) {
      for (int flags = 0; flags < 32; ++flags) {
        Settings().AppendSourcePath = (flags & 1) != 0;
        Settings().PrettyPath = (flags & 2) != 0;
        Settings().AppendParentPath = (flags & 4) != 0;
        Settings().FolderLayout = (flags & 8) != 0 ? FolderLayoutHostTree : FolderLayoutDefault;
        Settings().KeepQueryInName = (flags & 16) != 0;
        for (const bool bFile : {true, false}) {
          // The referer is read only for a file with both folder settings on, in the flat layout.
          const bool refererRead = (flags & 13) == 5 && bFile;
          if (*referer && !refererRead) continue;
          SCOPED_TRACE(url.substr(0, 120) + " referer " + referer + " flags " +
                       std::to_string(flags) + (bFile ? " file" : " page"));
          ASSERT_TRUE(Map(url, bFile, referer));
          EXPECT_TRUE(IsInsideFolder(m_path, Settings().DownloadPath));
          ASSERT_EQ(m_path.compare(0, m_folder.size(), m_folder), 0);
          EXPECT_EQ(m_folder.compare(0, m_base.size(), m_base), 0);
          EXPECT_EQ(m_folder.back(), '\\');
          const std::string name = Name();
          EXPECT_EQ(name.find_first_of("/\\"), std::string::npos) << name;
          EXPECT_TRUE(IsControlFree(m_path)) << m_path;
          EXPECT_NE(name.find_first_not_of(". "), std::string::npos) << name;
          if (m_path.size() >= 240) continue;
          ASSERT_EQ(CreateFolderPath(m_folder), 0) << m_folder;
          const std::filesystem::path written = ToNativePath(m_path);
          { std::ofstream(written) << "x"; }
          ASSERT_TRUE(std::filesystem::is_regular_file(written)) << m_path;
          const auto relative =
              std::filesystem::canonical(written).lexically_relative(downloadRoot);
          ASSERT_FALSE(relative.empty());
          EXPECT_NE(*relative.begin(), "..") << m_path;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(DownloadPaths, HostileUrlTest, ::testing::Values(0, 1, 2));

struct InsideCase {
  std::string path;
  std::string folder;
  bool inside;
};

TEST(IsInsideFolderTest, JudgesTheCanonicalPath) {
  const InsideCase cases[] = {
      {"/d/a.jpg", "/d", true},
      {"/d/a.jpg", "/d/", true},
      {"\\d\\a.jpg", "/d", true},
      {"/d//a.jpg", "/d", true},
      {"/d\\\\x/a.jpg", "/d/", true},
      {"C:\\Download\\host\\a.jpg", "C:\\Download", true},
      // Names that differ only in letter case are one name where the file system says so.
      {"c:\\download\\host\\a.jpg", "C:\\Download", kWindowsSystem},
      {"/D/a.jpg", "/d", kWindowsSystem},
      {"/d/..a", "/d", true},
      {"/d/a../b", "/d", true},
      {"/d", "/d", false},
      {"/d/", "/d", false},
      {"/d//", "/d/", false},
      {"/dx/a", "/d", false},
      {"/e/a", "/d", false},
      {"/d/../x", "/d", false},
      {"/d/./x", "/d", false},
      {"/d/a/../../x", "/d", false},
      {"/d/a/..", "/d", false},
      {"/d/...", "/d", false},
      {"/d/. ./x", "/d", false},
      {"/d/a\x01"
       "b",
       "/d", false},
      {std::string("/d/a\0b", 6), "/d", false},
      {"/d/a\x7f", "/d", false},
      {"/a", "", false},
      {"", "", false},
  };
  for (const InsideCase& c : cases) {
    SCOPED_TRACE(c.path + " in " + c.folder);
    EXPECT_EQ(IsInsideFolder(c.path, c.folder), c.inside);
  }
}

struct SafeCase {
  std::string in;
  std::string out;
};

TEST(SafeNamesTest, FileNamesBecomeOneWritableSegment) {
  const SafeCase cases[] = {
      {"a.jpg", "a.jpg"},      {"../x.jpg", "..x.jpg"},
      {"a\\b/c", "abc"},       {"..", "index.html"},
      {".", "index.html"},     {"", "index.html"},
      {" . ", "index.html"},   {std::string("a\0b", 3), "ab"},
      {"a\tb\x7f", "ab"},      {"CON", "_CON"},
      {"con.txt", "_con.txt"}, {"Lpt9.a.b", "_Lpt9.a.b"},
      {"nul .x", "_nul .x"},   {"COM0", "COM0"},
      {"console", "console"},  {"aux1", "aux1"},
      {"LPT", "LPT"},
  };
  for (const SafeCase& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(SafeFileName(c.in, true), c.out);
  }
  EXPECT_EQ(SafeFileName("CON", false), "CON");
}

TEST(SafeNamesTest, RelativeFoldersLoseRootsDrivesAndDotSegments) {
  const SafeCase cases[] = {
      {"host\\dir", "host\\dir"},
      {"host/dir/", "host\\dir"},
      {"\\\\server\\share", "server\\share"},
      {"/etc/passwd", "etc\\passwd"},
      {"C:\\Windows", "C\\Windows"},
      {"..\\..\\x", "x"},
      {"a\\.\\b\\..\\c", "a\\b\\c"},
      {"a\\...\\ . \\b", "a\\b"},
      // Windows drops a name's trailing dots and blanks: the folder is named as it will stand.
      {"..a\\b..", "..a\\b"},
      {"[..\\..]1\\x. ", "[\\..]1\\x"},
      {std::string("a\0\\b\x1f", 5), "a\\b"},
      {"aux\\prn.x\\com3", "_aux\\_prn.x\\_com3"},
      {"", ""},
      {"..", ""},
      // A name longer than a file system takes is cut to 255 bytes, never inside a letter, and
      // loses what a cut name loses at its end.
      {"a\\" + std::string(300, 'x') + "\\b", "a\\" + std::string(255, 'x') + "\\b"},
      {Repeat("\xC3\xA9", 150), Repeat("\xC3\xA9", 127)},
      {std::string(250, 'x') + "  ..." + std::string(10, 'y'), std::string(250, 'x')},
      {"a\\" + std::string(300, '-') + "\\b", "a\\b"},
  };
  for (const SafeCase& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(SafeRelativeFolder(c.in, true), c.out);
  }
  EXPECT_EQ(SafeRelativeFolder("aux\\x", false), "aux\\x");
}

}  // namespace
