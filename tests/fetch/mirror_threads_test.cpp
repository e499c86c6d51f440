// A copy for offline reading made on the session's real worker thread while another thread reads
// its queue and log all along: requisites join the queue and the links are converted at the end
// without a race.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crawl_fixture.h"

namespace fetch_test {
namespace {

class MirrorThreadsTest : public CrawlTest {};

TEST_F(MirrorThreadsTest, RequisitesAndConversionWhileTheQueueIsRead) {
  m_server.Route("/m/index.html",
                 Reply::Text("<html><link rel=stylesheet href=s.css><a href=p.html>p</a>"
                             "<img src=\"" +
                             OtherUrl("/cdn/a.png") + "\"></html>"));
  m_server.Route("/m/p.html", Reply::Text("<html><a href=index.html#top>back</a></html>"));
  m_server.Route("/m/s.css", Reply::Text("@import 't.css'; a{background:url(b.png)}", "text/css"));
  m_server.Route("/m/t.css", Reply::Text("p{color:red}", "text/css"));
  m_server.Route("/m/b.png", Reply::Text(ImageBytes(64), "image/png"));
  m_other.Route("/cdn/a.png", Reply::Text(ImageBytes(64), "image/png"));

  NewHtmlScan("/m/index.html");
  Settings().FetchRequisites = true;
  Settings().SpanHostsForRequisites = true;
  Settings().ConvertLinks = true;
  Settings().UseFileSizeFilter = false;
  Start(m_pipeline);
  size_t reads = 0;
  while (!m_done) {
    for (const std::string& entry : QueueEntries()) reads += entry.size() > 0 ? 1 : 0;
    reads += Log().size();
  }
  Join();
  EXPECT_GT(reads, 0u);
  EXPECT_EQ(m_exitCode.load(), 0);

  EXPECT_EQ(m_sandbox.Files(),
            (std::vector<std::string>{"a.png", "b.png", "index.html", "p.html", "s.css", "t.css"}));
  EXPECT_EQ(Sandbox::Read(m_sandbox.Path() / "index.html"),
            "<html><link rel=stylesheet href=s.css><a href=p.html>p</a><img src=\"a.png\"></html>");
  EXPECT_EQ(Sandbox::Read(m_sandbox.Path() / "p.html"),
            "<html><a href=index.html#top>back</a></html>");
  EXPECT_EQ(Sandbox::Read(m_sandbox.Path() / "s.css"), "@import 't.css'; a{background:url(b.png)}");
}

// A stopped session converts what it saved too: the page links its saved style sheet relatively
// and the image whose transfer the stop cut, and the one never fetched, absolutely. One
// connection, so that the stall waited for is that of the entry in hand: with several, the
// image's transfer may stall ahead of its turn and the stop land on another entry.
TEST_F(MirrorThreadsTest, AStoppedSessionConvertsWhatItSaved) {
  m_server.Route("/m/index.html",
                 Reply::Text("<html><link rel=stylesheet href=s.css><img src=big.png>"
                             "<img src=after.png></html>"));
  m_server.Route("/m/s.css", Reply::Text("p{color:red}", "text/css"));
  m_server.Route("/m/big.png", Reply{.body = ImageBytes(500000), .stallAfter = 60000});
  m_server.Route("/m/after.png", Reply::Text(ImageBytes(64), "image/png"));
  NewHtmlScan("/m/index.html");
  Settings().FetchRequisites = true;
  Settings().ConvertLinks = true;
  Settings().UseFileSizeFilter = false;
  OneConnection();
  HttpItemPipeline pipeline;  // the real time-outs: only the abort ends the stalled read
  Start(pipeline);
  ASSERT_TRUE(WaitFor([&] { return m_server.Stalled() == 1; }));
  Session().m_bStop = true;
  bool aborted = false;
  {
    CSession::Guard lock(Session().m_csSession);
    Session().AbortCurrentItem(aborted);
  }
  ASSERT_TRUE(WorkerEnds(10s)) << "the worker did not end after the stop";
  Join();
  m_server.ReleaseStalls();

  EXPECT_EQ(m_sandbox.Files(), (std::vector<std::string>{"index.html", "s.css"}));
  EXPECT_EQ(Sandbox::Read(m_sandbox.Path() / "index.html"),
            "<html><link rel=stylesheet href=s.css><img src=" + Url("/m/big.png") +
                "><img src=" + Url("/m/after.png") + "></html>");
}

}  // namespace
}  // namespace fetch_test
