// What the log says about a failed entry: its outcome, then one reason record naming the cause
// (the library's description of a network failure, the status line of an answer), so that a user
// learns why; and a success only for what was received and, where it had to be, saved.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "fault_matrix.h"
#include "fetch_fixture.h"

namespace fetch_test {
namespace {

class OutcomeReasonTest : public FetchFixture {};

struct FailureKind {
  const char* name;
  // Programs the world (the fixture's server, or what the case owns), returns the entry's URL.
  std::function<std::string(TestServer&, std::optional<RefusingPort>&)> setUp;
  std::function<void(HttpSessionOptions&, std::optional<RefusingPort>&)> network;
  ItemState state;
  int32_t kind;
  int32_t id;
  const char* reason;  // the reason record holds this text
};

TEST_F(OutcomeReasonTest, EveryFailureIsFollowedByItsReason) {
  auto route = [](const char* path, Reply reply) {
    return [path, reply](TestServer& server, std::optional<RefusingPort>&) {
      server.Route(path, reply);
      return server.Url(path);
    };
  };
  auto direct = [](HttpSessionOptions&, std::optional<RefusingPort>&) {};
  auto closedPort = [](TestServer&, std::optional<RefusingPort>& port) {
    port.emplace();
    return port->Url("/r/closed.jpg");
  };
  const std::vector<FailureKind> cases{
      {"refused connection", closedPort, direct, ItemFailed, LogError, IDS_DOWNLOAD_FAILED,
       "Couldn't connect to server"},
      {"404", route("/r/missing.jpg", Reply{404}), direct, ItemFailed, LogError, IDS_FILE_NOT_FOUND,
       "HTTP/1.1 404 Not Found"},
      {"403", route("/r/denied.jpg", Reply{403}), direct, ItemFailed, LogError, IDS_ACCESS_DENIED,
       "HTTP/1.1 403 Forbidden"},
      {"500", route("/r/error.jpg", Reply{500}), direct, ItemFailed, LogError, IDS_SERVER_ERROR,
       "HTTP/1.1 500 Internal Server Error"},
      {"503", route("/r/busy.jpg", Reply{503}), direct, ItemBroken, LogError, IDS_FILE_TIMED_OUT,
       "HTTP/1.1 503 Service Unavailable"},
      {"206", route("/r/part.jpg", Reply{206, {}, ImageBytes(100)}), direct, ItemBroken, LogError,
       IDS_INCOMPLETE, "HTTP/1.1 206 Partial Content"},
      {"stalled server", route("/r/stalled.jpg", Reply{.body = ImageBytes(100), .stallHead = true}),
       [](HttpSessionOptions& options, std::optional<RefusingPort>&) {
         options.timeouts = QuickTimeouts().timeouts;
       },
       ItemFailed, LogError, IDS_DOWNLOAD_FAILED, "No data received for 500 ms"},
      {"unreachable proxy", route("/r/proxied.jpg", Reply{200, {}, ImageBytes(100)}),
       [](HttpSessionOptions& options, std::optional<RefusingPort>& port) {
         port.emplace();
         options.useProxy = true;
         options.proxyHost = "127.0.0.1";
         options.proxyPort = std::stol(port->Url("").substr(17));
       },
       ItemFailed, LogError, IDS_DOWNLOAD_FAILED, "Couldn't connect to server"},
      {"empty proxy", route("/r/noproxy.jpg", Reply{200, {}, ImageBytes(100)}),
       [](HttpSessionOptions& options, std::optional<RefusingPort>&) {
         options.useProxy = true;
         options.proxyPort = 8080;
       },
       ItemFailed, LogError, IDS_DOWNLOAD_FAILED, "Unsupported proxy syntax"},
  };
  for (const FailureKind& c : cases) {
    SCOPED_TRACE(c.name);
    NewSession(SessionHtmlScan);
    std::optional<RefusingPort> port;
    const std::string url = c.setUp(m_server, port);
    HttpSessionOptions options;
    c.network(options, port);
    HttpSession http(options);
    auto item = Item(url, true);
    EXPECT_FALSE(Process(*item, Session(), http, 2, m_limits));
    EXPECT_EQ(item->m_nState.Get(), c.state);
    const std::vector<Line> log = LogWithReasons();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], (Line{c.kind, c.id, url}));
    EXPECT_EQ(log[1].kind, c.kind);
    EXPECT_EQ(log[1].id, IDS_REASON);
    EXPECT_NE(log[1].argument.find(c.reason), std::string::npos) << log[1].argument;
    // The status line stands alone: no line end and nothing of the headers after it.
    EXPECT_EQ(log[1].argument.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(Session().m_nDownloaded.Get(), 0);
  }
}

TEST_F(OutcomeReasonTest, ALocalFileThatCannotBeReadSaysWhy) {
  std::filesystem::create_directories(m_sandbox.Path() / "folder.jpg");
  for (const auto& [name, reason] : std::vector<std::pair<std::string, std::string>>{
           {"none.jpg", "No such file or directory"}, {"folder.jpg", "not a regular file"}}) {
    NewSession(SessionHtmlScan);
    auto item = Item("file://" + m_sandbox.Str() + "/" + name, true);
    EXPECT_FALSE(RunFetch(*item));
    EXPECT_EQ(LogWithReasons(),
              (std::vector<Line>{{LogError, IDS_CONNECTION_FAILED, item->m_strUrl},
                                 {LogError, IDS_REASON, reason}}));
  }
}

TEST_F(OutcomeReasonTest, TheFetchAloneIsNoDownloadYet) {
  m_server.Route("/r/pic.jpg", Reply{200, {}, ImageBytes(3000)});
  auto item = Item(m_server.Url("/r/pic.jpg"), true);
  UrlParts parts;
  ASSERT_TRUE(ParseUrl(item->m_strUrl, parts));
  std::string body;
  EXPECT_TRUE(
      Fetch(*item, Session(), m_http, parts.server, parts.object, parts.port, parts.service, body)
          .Fetched());
  EXPECT_EQ(item->m_nState.Get(), ItemDone);
  EXPECT_TRUE(LogWithReasons().empty());
  EXPECT_EQ(Session().m_nDownloaded.Get(), 0);
  EXPECT_EQ(m_global.TotalFiles.Get(), 0);

  // Once saved by the pipeline it is one download, logged after the file stands.
  auto saved = Item(m_server.Url("/r/pic.jpg"), true);
  EXPECT_TRUE(RunProcess(*saved));
  EXPECT_EQ(LogWithReasons(), (std::vector<Line>{{LogInfo, IDS_FILE_DOWNLOADED, saved->m_strUrl}}));
  EXPECT_EQ(Session().m_nDownloaded.Get(), 1);
  EXPECT_EQ(m_global.TotalFiles.Get(), 1);
  EXPECT_EQ(m_global.TotalBytes.Get(), 3000);
}

}  // namespace
}  // namespace fetch_test
