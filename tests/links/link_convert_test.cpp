// Link conversion on saved files in a sandbox: the relative form of a local path, what each kind
// of link becomes, and that nothing but link values changes.
#include "links/link_convert.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "core/ref_counted.h"
#include "core/session.h"
#include "settings/messages.h"
#include "support/sandbox.h"
#include "support/session_builder.h"

namespace {

TEST(RelativeLinkTest, FoldersUpAndDownAndEscapedNames) {
  struct Case {
    const char* from;
    const char* to;
    const char* link;
  };
  const Case cases[] = {
      {"D\\dl\\index.html", "D\\dl\\a.png", "a.png"},
      {"D\\dl\\index.html", "D\\dl\\index.html", "index.html"},
      {"D\\dl\\docs\\index.html", "D\\dl\\css\\main.css", "../css/main.css"},
      {"D\\dl\\a\\b\\c.html", "D\\dl\\x.png", "../../x.png"},
      {"D\\dl\\index.html", "D\\dl\\h\\p\\q.css", "h/p/q.css"},
      {"D\\dl\\index.html", "D\\dl\\my page#1?.html", "my%20page%231%3F.html"},
      {"D\\dl\\index.html", "D\\dl\\50%&'(x)\".css", "50%25%26%27%28x%29%22.css"},
      {"D\\dl\\index.html", "D\\dl\\a:b.html", "a%3Ab.html"},
      {"D\\dl\\index.html", "D\\dl\\caf\xC3\xA9.png", "caf%C3%A9.png"},
      {"D\\dl\\index.html", "D\\dl\\list@page=1.html", "list@page=1.html"},
  };
  for (const Case& c : cases) EXPECT_EQ(RelativeLink(c.from, c.to), c.link) << c.to;
}

class LinkConvertTest : public SandboxedTest {
 protected:
  LinkConvertTest()
      : m_session(support::SessionBuilder(SessionHtmlScan)
                      .With([this](SessionSettings& s) { s.DownloadPath = m_sandbox.Str(); })
                      .Build()) {}

  // Saves the body as this run's file of the URL, at name below the sandbox.
  void Saved(const std::string& url, const std::string& name, const std::string& body,
             SavedFiles::Kind kind = SavedFiles::Kind::Page) {
    m_sandbox.Write(name, body);
    m_saved.Add(url, std::string(), Path(name), kind);
  }
  std::string Path(const std::string& name) const { return m_sandbox.Str() + "\\" + name; }
  std::string Read(const std::string& name) const { return Sandbox::Read(m_sandbox.Path() / name); }

  CRefHolder<CSession> m_session;
  SavedFiles m_saved;
};

TEST_F(LinkConvertTest, EachKindOfLinkInItsContext) {
  Saved("http://h/d/pic.png", "pic.png", "png", SavedFiles::Kind::Other);
  Saved("http://h/d/list.php?a=1&b=2", "list.php", "<html>list</html>");
  Saved("http://h/d/s.css", "s.css",
        "a{background:url(pic.png)} b{background:url('/gone.png?x=1&y=2')}",
        SavedFiles::Kind::StyleSheet);
  Saved("http://h/d/index.html", "index.html",
        std::string("<html><base href=\"http://h/elsewhere/\">"
                    "<a href=\"list.php?a=1&amp;b=2#top\">L</a>"
                    "<a href=\"/gone.php?p=1&amp;q=2\">G</a> <a href=#here>H</a>"
                    "<a href=\"mailto:x@h\">M</a><img src=pic.png>"
                    "<select><option value=\"list.php?a=1&amp;b=2\"><option value=2></select>"
                    "<img src='//other/x y.png'>") +
            '\0' + "<a href=after.png>");
  const std::string before = Read("index.html");
  ConvertSavedLinks(*m_session, m_saved);

  std::string expected =
      "<html><base href=\"index.html\"><a href=\"list.php#top\">L</a>"
      "<a href=\"http://h/gone.php?p=1&amp;q=2\">G</a> <a href=#here>H</a>"
      "<a href=\"mailto:x@h\">M</a><img src=pic.png>"
      "<select><option value=\"list.php\"><option value=2></select>"
      "<img src='http://other/x%20y.png'>";
  expected += before.substr(before.find('\0'));
  EXPECT_EQ(Read("index.html"), expected);
  EXPECT_EQ(Read("s.css"),
            "a{background:url(pic.png)} b{background:url('http://h/gone.png?x=1&y=2')}");
  EXPECT_EQ(Read("pic.png"), "png") << "only pages and style sheets are rewritten";
  EXPECT_EQ(m_session->LogSize(), 0u);
}

TEST_F(LinkConvertTest, AnUnchangedFileIsNotWrittenAndAFailureIsLogged) {
  Saved("http://h/d/a.html", "a.html", "<html><a href=a.html>self</a></html>");
  // A time long past: a page written again would take the present one.
  std::filesystem::last_write_time(
      m_sandbox.Path() / "a.html",
      std::filesystem::file_time_type::clock::now() - std::chrono::hours(240));
  const auto past = std::filesystem::last_write_time(m_sandbox.Path() / "a.html");  // as stored
  // A page that is no longer there cannot be converted: its failure is told, the rest goes on.
  m_saved.Add("http://h/d/b.html", std::string(), Path("b.html"), SavedFiles::Kind::Page);
  Saved("http://h/d/c.html", "c.html", "<html><a href=x.html>x</a></html>");
  ConvertSavedLinks(*m_session, m_saved);

  EXPECT_EQ(std::filesystem::last_write_time(m_sandbox.Path() / "a.html"), past);
  EXPECT_EQ(Read("c.html"), "<html><a href=http://h/d/x.html>x</a></html>");
  const auto log = m_session->LogSnapshot(0);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0].stringId, IDS_WRITE_FAILED);
  EXPECT_EQ(log[0].argument, Path("b.html"));
}

// A style sheet of an earlier run stands under the name it was saved under, ".css" added to its
// query name.
TEST_F(LinkConvertTest, AnEarlierRunsStyleSheetIsFoundUnderItsCssName) {
  m_session->m_settings.KeepQueryInName = true;
  m_session->m_settings.AddHtmlExtension = true;
  m_sandbox.Write("t.css@v=1.css", "p{}");
  Saved("http://h/d/index.html", "index.html",
        "<html><link rel=stylesheet href=\"t.css?v=1\"><style>@import 't.css?v=1';</style>");
  ConvertSavedLinks(*m_session, m_saved);
  EXPECT_EQ(Read("index.html"),
            "<html><link rel=stylesheet href=\"t.css@v=1.css\">"
            "<style>@import 't.css@v=1.css';</style>");
}

}  // namespace
