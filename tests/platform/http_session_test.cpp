#include "platform/http_session.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/posix_env.h"
#include "support/raw_responder.h"
#include "support/sandbox.h"
#include "support/test_server.h"
#include "support/wine.h"

namespace {

using std::chrono::milliseconds;

// One transfer driven the way the fetch drives it: headers, send, status, raw headers, length,
// reads of at most 2047 bytes into a block of 2048, close.
struct Result {
  bool sent = false;
  int32_t status = 0;
  std::string headers;
  int64_t length = -2;
  std::string body;
  int64_t last = 0;  // the last read: 0 at the end of a complete body, -1 on failure
  size_t largestRead = 0;
  TransferError error = TransferError::None;
  std::string errorText;
};

Result Get(HttpSession& session, const std::string& url, std::string_view headers = {},
           std::string_view user = {}, std::string_view password = {}) {
  Result result;
  std::unique_ptr<Transfer> transfer = session.OpenRequest(url, user, password);
  if (!transfer) {
    ADD_FAILURE() << "no transfer for " << url;
    return result;
  }
  if (!headers.empty()) transfer->AddRequestHeaders(headers);
  result.sent = transfer->SendRequest();
  if (result.sent) {
    result.status = transfer->StatusCode();
    result.headers = transfer->RawHeaders();
    result.length = transfer->ContentLength();
    char block[2048];
    for (;;) {
      result.last = transfer->Read(block, 2047);
      if (result.last <= 0) break;
      result.largestRead = std::max(result.largestRead, static_cast<size_t>(result.last));
      result.body.append(block, static_cast<size_t>(result.last));
    }
  }
  result.error = transfer->Error();
  result.errorText = transfer->ErrorText();
  transfer->Close();
  return result;
}

std::string Bytes(size_t size, uint32_t seed = 1) {
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 23);
  }
  return bytes;
}

size_t Count(const std::string& text, std::string_view part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

HttpSessionOptions Fast(milliseconds receive, milliseconds send = milliseconds(5000),
                        milliseconds connect = milliseconds(5000)) {
  HttpSessionOptions options;
  options.timeouts = {connect, send, receive};
  return options;
}

// Sets or clears environment variables for one test and puts them back afterwards.
class ScopedEnv {
 public:
  ScopedEnv& Set(const char* name, const char* value) {
    Remember(name);
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
    return *this;
  }
  ~ScopedEnv() {
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
  }

 private:
  void Remember(const char* name) {
    const char* old = getenv(name);
    m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// A proxy from the environment must not carry the tests' loopback requests.
class HttpSessionTest : public ::testing::Test {
 protected:
  HttpSessionTest() {
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY"}) {
      m_env.Set(name, nullptr);
    }
  }

  ScopedEnv m_env;
  TestServer m_server;
  HttpSession m_session;  // after the server: its connections close first
};

TEST_F(HttpSessionTest, BodyArrivesWholeInReadsOfAtMost2047Bytes) {
  const std::string body = Bytes(10000);
  m_server.Route("/data.bin", Reply::Text(body, "application/octet-stream"));
  const Result r = Get(m_session, m_server.Url("/data.bin"));
  ASSERT_TRUE(r.sent) << r.errorText;
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.length, 10000);
  EXPECT_EQ(r.body, body);
  EXPECT_EQ(r.largestRead, 2047u);
  EXPECT_EQ(r.last, 0);
  EXPECT_EQ(r.error, TransferError::None);
  // The head as one block: status line, header lines, empty line, every line ending in CRLF.
  EXPECT_TRUE(r.headers.starts_with("HTTP/1.1 200 OK\r\n")) << r.headers;
  EXPECT_TRUE(r.headers.ends_with("\r\n\r\n")) << r.headers;
  EXPECT_NE(r.headers.find("\r\nContent-Type: application/octet-stream\r\n"), std::string::npos);
  EXPECT_NE(r.headers.find("\r\nContent-Length: 10000\r\n"), std::string::npos);
  EXPECT_EQ(Count(r.headers, "\n"), Count(r.headers, "\r\n"));
}

TEST_F(HttpSessionTest, BodyFarLargerThanTheReadBufferArrivesWhole) {
  // Several megabytes: the transfer pauses while its buffer is full and resumes as it is read.
  const std::string body = Bytes(3 * 1024 * 1024 + 17, 7);
  m_server.Route("/big", Reply::Text(body, "application/octet-stream"));
  const Result r = Get(m_session, m_server.Url("/big"));
  ASSERT_TRUE(r.sent) << r.errorText;
  EXPECT_EQ(r.length, static_cast<int64_t>(body.size()));
  EXPECT_EQ(r.body.size(), body.size());
  EXPECT_TRUE(r.body == body);
  EXPECT_EQ(r.last, 0);
}

TEST_F(HttpSessionTest, StatusOfTheResponseIsPassedThrough) {
  struct Case {
    int status;
    std::string body;
  } const cases[] = {{404, "missing"},
                     {403, "denied"},
                     {500, "broken"},
                     {503, "busy"},
                     {206, "part"},
                     {203, "other"},
                     {304, ""},
                     {204, ""},
                     {302, "no location, so nothing to follow"},
                     {307, "none either"},
                     {412, "precondition"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    const std::string path = "/s" + std::to_string(c.status);
    m_server.Route(path, Reply{c.status, {{"Content-Type", "text/plain"}}, c.body});
    const Result r = Get(m_session, m_server.Url(path));
    ASSERT_TRUE(r.sent) << r.errorText;
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(r.headers.starts_with("HTTP/1.1 " + std::to_string(c.status) + " "));
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(r.last, 0);
  }
}

TEST_F(HttpSessionTest, RedirectionsAreFollowedBeforeTheStatusIsSeen) {
  m_server.Route("/final", Reply{200, {{"Content-Type", "text/html"}, {"X-Final", "yes"}}, "end"});
  for (const int status : {301, 302, 303, 307, 308}) {
    SCOPED_TRACE(status);
    m_server.ClearRequests();
    // A relative and an absolute Location, the second carrying a body of its own.
    m_server.Route("/start", Reply{status, {{"Location", "/middle"}}, ""});
    m_server.Route("/middle", Reply{status,
                                    {{"Location", "http://127.0.0.1:{{port}}/final"},
                                     {"Content-Type", "text/html"}},
                                    "<a href=/final>moved</a>"});
    const Result r = Get(m_session, m_server.Url("/start"));
    ASSERT_TRUE(r.sent) << r.errorText;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "end");
    EXPECT_EQ(r.length, 3);
    // Only the final response's head.
    EXPECT_TRUE(r.headers.starts_with("HTTP/1.1 200 OK\r\n")) << r.headers;
    EXPECT_EQ(Count(r.headers, "HTTP/"), 1u) << r.headers;
    EXPECT_NE(r.headers.find("\r\nX-Final: yes\r\n"), std::string::npos);
    EXPECT_EQ(r.headers.find("Location"), std::string::npos) << r.headers;
    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].path, "/start");
    EXPECT_EQ(requests[1].path, "/middle");
    EXPECT_EQ(requests[2].path, "/final");
    EXPECT_EQ(requests[2].method, "GET");
  }
  // The length is the final response's, also when only a redirection announced one.
  m_server.Route("/unannounced", Reply{.body = "no length", .noContentLength = true});
  m_server.Route("/to-unannounced", Reply{302, {{"Location", "/unannounced"}}, "moved here"});
  const Result r = Get(m_session, m_server.Url("/to-unannounced"));
  ASSERT_TRUE(r.sent) << r.errorText;
  EXPECT_EQ(r.length, -1);
  EXPECT_EQ(r.body, "no length");
}

TEST_F(HttpSessionTest, LocationOnA200IsNotFollowedAndStaysInTheHead) {
  m_server.Route(
      "/page",
      Reply{200, {{"Content-Type", "text/html"}, {"Location", "http://h/notes.txt"}}, "body"});
  const Result r = Get(m_session, m_server.Url("/page"));
  ASSERT_TRUE(r.sent) << r.errorText;
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "body");
  EXPECT_NE(r.headers.find("\nLocation: http://h/notes.txt\r\n"), std::string::npos) << r.headers;
  EXPECT_EQ(m_server.RequestCount(), 1u);
}

TEST_F(HttpSessionTest, RedirectionLoopFails) {
  m_server.Route("/a", Reply::Redirect("/b"));
  m_server.Route("/b", Reply::Redirect("/a"));
  const Result r = Get(m_session, m_server.Url("/a"));
  EXPECT_FALSE(r.sent);
  EXPECT_EQ(r.error, TransferError::TooManyRedirects) << r.errorText;
  // The first request and kMaxRedirects follow-ups, then the transfer gives up.
  EXPECT_EQ(m_server.RequestCount(), 1u + kMaxRedirects);
}

TEST_F(HttpSessionTest, TwentyRedirectionsAreFollowedTwentyOneAreNot) {
  m_server.Route("/target", Reply::Text("arrived"));
  for (const int hops : {20, 21}) {
    SCOPED_TRACE(hops);
    std::vector<std::string> chain;
    for (int i = 0; i < hops; ++i)
      chain.push_back("/c" + std::to_string(hops) + "-" + std::to_string(i));
    m_server.RedirectChain(chain, "/target");
    const Result r = Get(m_session, m_server.Url(chain.front()));
    if (hops <= kMaxRedirects) {
      ASSERT_TRUE(r.sent) << r.errorText;
      EXPECT_EQ(r.body, "arrived");
    } else {
      EXPECT_FALSE(r.sent);
      EXPECT_EQ(r.error, TransferError::TooManyRedirects) << r.errorText;
    }
  }
}

TEST_F(HttpSessionTest, RedirectionToASchemeOtherThanHttpIsRefused) {
  const std::string ftp = "ftp://127.0.0.1:" + std::to_string(m_server.Port()) + "/x";
  for (const std::string location : {"file:///etc/passwd", ftp.c_str(), "gopher://127.0.0.1/1",
                                     "dict://127.0.0.1/d", "scp://127.0.0.1/x"}) {
    SCOPED_TRACE(location);
    m_server.ClearRequests();
    m_server.Route("/r", Reply::Redirect(location));
    const Result r = Get(m_session, m_server.Url("/r"));
    EXPECT_FALSE(r.sent);
    EXPECT_EQ(r.error, TransferError::Refused) << r.errorText;
    EXPECT_EQ(m_server.RequestCount(), 1u);
  }
}

TEST_F(HttpSessionTest, UrlsThatCannotBeFetchedFail) {
  // A port nobody listens on: taken from a server that then goes away.
  std::string closed;
  {
    TestServer gone;
    closed = gone.Url("/x");
  }
  struct Case {
    std::string url;
    TransferError error;
  } const cases[] = {
      {"ftp://127.0.0.1:" + std::to_string(m_server.Port()) + "/x", TransferError::Refused},
      {"file:///etc/passwd", TransferError::Refused},
      {"http://", TransferError::BadUrl},
      {closed, TransferError::Connect},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const Result r = Get(m_session, c.url);
    EXPECT_FALSE(r.sent);
    EXPECT_EQ(r.error, c.error) << r.errorText;
    EXPECT_FALSE(r.errorText.empty());
  }
  EXPECT_EQ(m_server.RequestCount(), 0u);
}

TEST_F(HttpSessionTest, OneConnectionCarriesEveryTransferOfTheSession) {
  m_server.Route("/a", Reply::Text("a"));
  m_server.Route("/b", Reply{404, {}, "gone"});
  m_server.Route("/c", Reply::Redirect("/a"));
  for (const char* path : {"/a", "/b", "/c", "/a", "/b"}) {
    const Result r = Get(m_session, m_server.Url(path));
    ASSERT_TRUE(r.sent) << path << ": " << r.errorText;
  }
  const auto requests = m_server.Requests();
  ASSERT_EQ(requests.size(), 6u);
  for (const auto& request : requests) EXPECT_EQ(request.Connection(), requests[0].Connection());

  // Another session is another worker: a connection of its own.
  HttpSession other;
  ASSERT_TRUE(Get(other, m_server.Url("/a")).sent);
  EXPECT_NE(m_server.Requests().back().Connection(), requests[0].Connection());
}

TEST_F(HttpSessionTest, BodyLeftUnreadEndsItsConnectionButNotTheSession) {
  m_server.Route("/big", Reply::Text(Bytes(500000), "application/octet-stream"));
  m_server.Route("/small", Reply::Text("small"));
  {
    auto transfer = m_session.OpenRequest(m_server.Url("/big"));
    ASSERT_TRUE(transfer && transfer->SendRequest());
    char block[2048];
    ASSERT_GT(transfer->Read(block, 2047), 0);
    EXPECT_EQ(m_session.OpenRequest(m_server.Url("/small")), nullptr);  // one at a time
    transfer->Close();
  }
  const Result r = Get(m_session, m_server.Url("/small"));
  ASSERT_TRUE(r.sent) << r.errorText;
  EXPECT_EQ(r.body, "small");
  const auto requests = m_server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[0].Connection(), requests[1].Connection());
}

TEST_F(HttpSessionTest, BodyFramingFaults) {
  const std::string body = Bytes(4000, 3);
  struct Case {
    const char* name;
    Reply reply;
    int64_t length;
    size_t received;  // bytes of body read before the end
    int64_t last;
    TransferError error;
  } const cases[] = {
      // A length that promises more than comes: the bytes that came, then a failure.
      {"short body", Reply{.body = body, .contentLength = 9000}, 9000, 4000, -1,
       TransferError::Network},
      // A length below the body: the body ends there. (The bytes beyond it stay on the
      // connection and spoil the next response on it, as with any HTTP client.)
      {"long body", Reply{.body = body, .contentLength = 1000}, 1000, 1000, 0, TransferError::None},
      {"no length", Reply{.body = body, .noContentLength = true}, -1, 4000, 0, TransferError::None},
      {"chunked", Reply{.body = body, .chunked = true, .paceBytes = 1500}, -1, 4000, 0,
       TransferError::None},
      {"dropped", Reply{.body = body, .dropAfter = 1500}, 4000, 1500, -1, TransferError::Network},
      {"dropped chunked", Reply{.body = body, .chunked = true, .dropAfter = 2500}, -1, 2500, -1,
       TransferError::Network},
      {"empty", Reply{.body = ""}, 0, 0, 0, TransferError::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpSession session;
    m_server.Route("/f", c.reply);
    const Result r = Get(session, m_server.Url("/f"));
    ASSERT_TRUE(r.sent) << r.errorText;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.length, c.length);
    EXPECT_EQ(r.body, body.substr(0, c.received));
    EXPECT_EQ(r.last, c.last);
    EXPECT_EQ(r.error, c.error) << r.errorText;
    if (c.error != TransferError::None) {
      // The session goes on with a fresh connection.
      m_server.Route("/ok", Reply::Text("ok"));
      EXPECT_EQ(Get(session, m_server.Url("/ok")).body, "ok");
    }
  }
}

TEST_F(HttpSessionTest, ByteExactFaultsFail) {
  struct Case {
    const char* name;
    std::vector<RawStep> script;
    bool sent;
    std::string body;
  } const cases[] = {
      {"reset after half the body",
       {RawStep::Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcde"), RawStep::Reset()},
       true,
       "abcde"},
      {"bad chunk size",
       {RawStep::Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\nZZ\r\n"),
        RawStep::Close()},
       true,
       "abcde"},
      {"no last chunk",
       {RawStep::Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n"),
        RawStep::Close()},
       true,
       "abcde"},
      {"head without its end",
       {RawStep::Send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n")},
       false,
       ""},
      {"nothing at all", {RawStep::Close()}, false, ""},
      {"reset before the head", {RawStep::Reset()}, false, ""},
      {"not HTTP", {RawStep::Send("SSH-2.0-OpenSSH_9.2\r\n")}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawResponder raw(c.script);
    const Result r = Get(m_session, raw.Url("/x"));
    EXPECT_EQ(r.sent, c.sent) << r.errorText;
    EXPECT_EQ(r.body, c.body);
    if (c.sent) {
      EXPECT_EQ(r.last, -1);
    }
    EXPECT_EQ(r.error, TransferError::Network) << r.errorText;
    ASSERT_EQ(raw.Requests().size(), 1u);
    EXPECT_TRUE(raw.Requests()[0].starts_with("GET /x HTTP/1.1\r\n"));
  }
}

TEST_F(HttpSessionTest, SilenceEndsTheTransferAfterTheReceiveTimeOut) {
  HttpSession session(Fast(milliseconds(300)));
  const std::string body = Bytes(1000, 5);
  struct Case {
    const char* name;
    Reply reply;
    bool sent;
    size_t received;
  } const cases[] = {
      {"no head", Reply{.body = body, .stallHead = true}, false, 0},
      {"head, then nothing", Reply{.body = body, .stallAfter = 0}, true, 0},
      {"half the body, then nothing", Reply{.body = body, .stallAfter = 400}, true, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_server.Route("/quiet", c.reply);
    const Result r = Get(session, m_server.Url("/quiet"));
    EXPECT_EQ(r.sent, c.sent);
    EXPECT_EQ(r.body, body.substr(0, c.received));
    if (c.sent) {
      EXPECT_EQ(r.last, -1);
    }
    EXPECT_EQ(r.error, TransferError::TimedOut) << r.errorText;
    EXPECT_NE(r.errorText.find("No data received"), std::string::npos) << r.errorText;
  }
}

TEST_F(HttpSessionTest, ReceiveTimeOutCountsSilenceNotTheWholeTransfer) {
  // Ten pieces 60 ms apart take longer than the time-out, but no gap comes near it.
  HttpSession session(Fast(milliseconds(500)));
  const std::string body = Bytes(1000, 9);
  m_server.Route("/slow", Reply{.body = body, .paceBytes = 100, .paceDelay = milliseconds(60)});
  const Result r = Get(session, m_server.Url("/slow"));
  ASSERT_TRUE(r.sent) << r.errorText;
  EXPECT_EQ(r.body, body);
  EXPECT_EQ(r.last, 0);
}

TEST_F(HttpSessionTest, RequestThatCannotBeWrittenEndsAfterTheSendTimeOut) {
  // A peer that never reads, and a request far larger than the socket buffers.
  RawResponder raw({RawStep::Hold()}, false);
  HttpSession session(Fast(milliseconds(20000), milliseconds(300)));
  if (const std::string wine = WineVersion(); !wine.empty()) {
    GTEST_SKIP() << "Wine " << wine << " sets no TCP segment size through Winsock, so the "
                 << "megabytes of Linux's loopback buffers take the whole request";
  }
  const std::string header = "X-Padding: " + std::string(900 * 1024, 'p') + "\r\n";
  const Result r = Get(session, raw.Url("/x"), header);
  EXPECT_FALSE(r.sent);
  EXPECT_EQ(r.error, TransferError::TimedOut) << r.errorText;
  EXPECT_NE(r.errorText.find("could not be sent"), std::string::npos) << r.errorText;
}

TEST_F(HttpSessionTest, ConnectionThatIsNeverAcceptedEndsAfterTheConnectTimeOut) {
  UnansweredPort port;
  HttpSession session(Fast(milliseconds(20000), milliseconds(20000), milliseconds(300)));
  const Result r = Get(session, port.Url("/x"));
  EXPECT_FALSE(r.sent);
  EXPECT_EQ(r.error, TransferError::TimedOut) << r.errorText;
}

// Lowered low-speed figures: at least 500 bytes a second over every 300 ms of waiting.
HttpSessionOptions SlowLimit() {
  HttpSessionOptions options = Fast(milliseconds(5000));
  options.timeouts.lowSpeedBytes = 500;
  options.timeouts.lowSpeedTime = milliseconds(300);
  return options;
}

TEST_F(HttpSessionTest, LowSpeedLimitEndsATrickleButNotASteadyServerOrASlowReader) {
  // 300 bytes one at a time, 10 ms apart: 100 bytes a second, three seconds in all.
  const std::string trickled = Bytes(300, 11);
  RawResponder trickle({RawStep::Send("HTTP/1.1 200 OK\r\nContent-Length: 300\r\n\r\n"),
                        RawStep::Trickle(trickled, 1, milliseconds(10)), RawStep::Close()});
  HttpSession limited(SlowLimit());
  const Result r = Get(limited, trickle.Url("/x"));
  ASSERT_TRUE(r.sent) << r.errorText;
  EXPECT_EQ(r.last, -1);
  EXPECT_EQ(r.error, TransferError::TimedOut) << r.errorText;
  EXPECT_EQ(r.errorText, "fewer than 500 bytes a second for 300 ms");
  EXPECT_LT(r.body.size(), trickled.size());  // ended before the server was through
  EXPECT_EQ(r.body, trickled.substr(0, r.body.size()));

  // Ten times the limit, for longer than its time: arrives whole.
  const std::string paced = Bytes(4000, 12);
  m_server.Route("/paced", Reply{.body = paced, .paceBytes = 100, .paceDelay = milliseconds(20)});
  const Result steady = Get(limited, m_server.Url("/paced"));
  ASSERT_TRUE(steady.sent) << steady.errorText;
  EXPECT_EQ(steady.body, paced);
  EXPECT_EQ(steady.last, 0) << steady.errorText;

  // A reader that holds the transfer (paused once its buffer is full) for four times the
  // limit's time, then waits for the rest that the server sends only then: the server was not
  // slow for that.
  const std::string big = Bytes(300 * 1024 + 10000, 13);
  RawResponder held(
      {RawStep::Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(big.size()) +
                     "\r\n\r\n" + big.substr(0, 300 * 1024)),
       RawStep::Hold(), RawStep::Trickle(big.substr(300 * 1024), 1000, milliseconds(10)),
       RawStep::Close()});
  std::unique_ptr<Transfer> transfer = limited.OpenRequest(held.Url("/big"));
  ASSERT_TRUE(transfer);
  ASSERT_TRUE(transfer->SendRequest()) << transfer->ErrorText();
  std::string body;
  char block[2048];
  int64_t n = 0;
  while ((n = transfer->Read(block, 2047)) > 0) {
    body.append(block, static_cast<size_t>(n));
    if (body.size() == static_cast<size_t>(n)) {
      std::this_thread::sleep_for(milliseconds(1200));
      held.Release();
    }
  }
  EXPECT_EQ(n, 0) << transfer->ErrorText();
  EXPECT_TRUE(body == big);
  transfer->Close();
}

TEST_F(HttpSessionTest, HeadMustBeCompleteWithinTheReceiveTimeOut) {
  // Every line or interim answer comes well within the 300 ms of silence allowed, for two
  // seconds; the head is due within 300 ms of the request all the same.
  const std::string line = "X-Filler: " + std::string(100, 'f') + "\r\n";
  struct Case {
    const char* name;
    std::vector<RawStep> script;
  } const cases[] = {
      {"header lines without end",
       {RawStep::Send("HTTP/1.1 200 OK\r\n"), RawStep::Repeat(line, 200, milliseconds(10)),
        RawStep::Send("Content-Length: 2\r\n\r\nok")}},
      {"interim answers without end",
       {RawStep::Repeat("HTTP/1.1 100 Continue\r\n\r\n", 200, milliseconds(10)),
        RawStep::Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")}},
      {"interim answers with header lines",
       {RawStep::Repeat("HTTP/1.1 100 Continue\r\n" + line + "\r\n", 200, milliseconds(10)),
        RawStep::Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")}},
  };
  HttpSession session(Fast(milliseconds(300)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawResponder raw(c.script);
    const Result r = Get(session, raw.Url("/x"));
    EXPECT_FALSE(r.sent);
    EXPECT_EQ(r.error, TransferError::TimedOut) << r.errorText;
    EXPECT_EQ(r.errorText, "no complete response head within 300 ms");
  }
}

TEST_F(HttpSessionTest, LengthsThatCannotBeTrustedEndTheTransfer) {
  struct Case {
    const char* name;
    std::string head;  // the header lines after the status line
    bool sent;
    std::string why;  // the error text; for a sent one the body
  } const cases[] = {
      {"too large", "Content-Length: 99999999999999999999\r\n", false,
       "a Content-Length too large to be a length"},
      {"just past the largest", "Content-Length: 9223372036854775808\r\n", false,
       "a Content-Length too large to be a length"},
      {"two lines", "Content-Length: 3\r\nContent-Length: 5\r\n", false,
       "two different Content-Length values (3 and 5)"},
      {"two lines, larger first", "Content-Length: 5\r\ncontent-length: 3\r\n", false,
       "two different Content-Length values (5 and 3)"},
      {"a list", "Content-Length: 3, 5\r\n", false,
       "two different Content-Length values (3 and 5)"},
      {"digits and more", "Content-Length: 5x\r\n", false, "a Content-Length that is not a number"},
      {"an empty element", "Content-Length: 5,\r\n", false,
       "a Content-Length that is not a number"},
      // The same length again says nothing new (RFC 9110 allows reading it as one).
      {"repeated", "Content-Length: 5\r\nContent-Length: 5\r\n", true, "abcde"},
      {"a list of one value", "Content-Length: 5, 05 ,5\r\n", true, "abcde"},
      {"blanks around", "Content-Length: \t5 \r\n", true, "abcde"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawResponder raw(
        {RawStep::Send("HTTP/1.1 200 OK\r\n" + c.head + "\r\nabcde"), RawStep::Close()});
    const Result r = Get(m_session, raw.Url("/x"));
    EXPECT_EQ(r.sent, c.sent) << r.errorText;
    if (c.sent) {
      EXPECT_EQ(r.body, c.why);
      EXPECT_EQ(r.last, 0);
      EXPECT_EQ(r.length, 5);
    } else {
      EXPECT_EQ(r.error, TransferError::BadFraming) << r.errorText;
      EXPECT_EQ(r.errorText, c.why);
    }
  }
  // An interim answer's length is no length of the response.
  RawResponder interim({RawStep::Send("HTTP/1.1 100 Continue\r\nContent-Length: 9\r\n\r\n"
                                      "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nabcde"),
                        RawStep::Close()});
  const Result r = Get(m_session, interim.Url("/x"));
  ASSERT_TRUE(r.sent) << r.errorText;
  EXPECT_EQ(r.body, "abcde");
}

TEST(EncodeRequestUrlTest, Table) {
  struct Case {
    std::string url;
    std::string sent;
  } const cases[] = {
      {"http://h/my pic.jpg", "http://h/my%20pic.jpg"},
      {"http://h/\xC3\xA6"
       "bler/gr\xC3\xB8"
       "d.jpg",
       "http://h/%C3%A6bler/gr%C3%B8d.jpg"},
      // escapes already there stay, also a lone '%'
      {"http://h/a%20b c", "http://h/a%20b%20c"},
      {"http://h/100%/x%zz", "http://h/100%/x%zz"},
      // control bytes and DEL
      {"http://h/a\tb\r\nc\x7f"
       "d\x01",
       "http://h/a%09b%0D%0Ac%7Fd%01"},
      {std::string("http://h/nul\0x", 14), "http://h/nul%00x"},
      // query and fragment too; everything else as written
      {"http://h/s?q=a b&r=\xE2\x82\xAC", "http://h/s?q=a%20b&r=%E2%82%AC"},
      {"http://h/p#part two", "http://h/p#part%20two"},
      {"http://h/!$&'()*+,;=:@[]~\\\"<>{}|^`", "http://h/!$&'()*+,;=:@[]~\\\"<>{}|^`"},
      {"https://User:Pass@Host:8443/A/B.HTML", "https://User:Pass@Host:8443/A/B.HTML"},
      // the host is not touched (libcurl converts a UTF-8 host name itself)
      {"http://b\xC3\xBC"
       "cher.example/a b",
       "http://b\xC3\xBC"
       "cher.example/a%20b"},
      {"http://h", "http://h"},
      {"http://h?q=a b", "http://h?q=a%20b"},
  };
  for (const Case& c : cases) EXPECT_EQ(EncodeRequestUrl(c.url), c.sent) << c.url;
}

TEST_F(HttpSessionTest, RequestTargetGoesOutEncodedAndFindsItsPath) {
  m_server.Route("/my%20pic.jpg", Reply::Text("picture", "image/jpeg"));
  m_server.Route("/%C3%A6bler/gr%C3%B8d.jpg", Reply::Text("apple", "image/jpeg"));
  m_server.Route("/a%20b%20c", Reply::Text("abc"));
  struct Case {
    std::string path;
    std::string target;
    std::string body;
  } const cases[] = {
      {"/my pic.jpg", "/my%20pic.jpg", "picture"},
      {"/\xC3\xA6"
       "bler/gr\xC3\xB8"
       "d.jpg",
       "/%C3%A6bler/gr%C3%B8d.jpg", "apple"},
      {"/a%20b c", "/a%20b%20c", "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    m_server.ClearRequests();
    const Result r = Get(m_session, m_server.Url(c.path));
    ASSERT_TRUE(r.sent) << r.errorText;
    EXPECT_EQ(r.body, c.body);
    ASSERT_EQ(m_server.RequestCount(), 1u);
    EXPECT_EQ(m_server.Requests()[0].target, c.target);
  }
}

TEST_F(HttpSessionTest, BasicLoginGoesOnlyWithTheRequestsGivenOne) {
  m_server.Route("/private", Reply{.body = "secret", .user = "user", .password = "p:ss w"});
  struct Case {
    const char* user;
    const char* password;
    int status;
  } const cases[] = {{"user", "p:ss w", 200}, {"user", "wrong", 401}, {"", "", 401}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user + std::string("/") + c.password);
    m_server.ClearRequests();
    const Result r = Get(m_session, m_server.Url("/private"), {}, c.user, c.password);
    ASSERT_TRUE(r.sent) << r.errorText;
    EXPECT_EQ(r.status, c.status);
    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 1u);  // sent at once, not after a challenge
    if (*c.user) {
      EXPECT_EQ(requests[0].Header("Authorization"), BasicAuthorization(c.user, c.password));
    } else {
      EXPECT_FALSE(requests[0].HasHeader("Authorization"));
    }
  }
}

TEST_F(HttpSessionTest, LoginDoesNotFollowARedirectionToAnotherHost) {
  TestServer server({.secondHost = true});
  server.Route("/same", Reply::Redirect("/target"));
  server.Route("/away", Reply::Redirect("http://127.0.0.2:{{port}}/target"));
  server.Route("/target", Reply::Text("here"));
  struct Case {
    const char* path;
    const char* finalHost;
    bool loginFollows;
  } const cases[] = {{"/same", "127.0.0.1", true}, {"/away", "127.0.0.2", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    server.ClearRequests();
    const Result r = Get(m_session, server.Url(c.path), {}, "user", "pw");
    ASSERT_TRUE(r.sent) << r.errorText;
    EXPECT_EQ(r.body, "here");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Header("Authorization"), BasicAuthorization("user", "pw"));
    EXPECT_EQ(requests[1].localAddr, c.finalHost);
    EXPECT_EQ(requests[1].HasHeader("Authorization"), c.loginFollows);
  }
}

TEST_F(HttpSessionTest, RequestCarriesTheAgentNameAndAsksForNoEncoding) {
  HttpSessionOptions options;
  options.agentName = "Sitevore/2.1 (test)";
  HttpSession named(options);
  m_server.Route("/p", Reply::Text("x"));
  ASSERT_TRUE(Get(named, m_server.Url("/p")).sent);
  ASSERT_TRUE(Get(m_session, m_server.Url("/p")).sent);  // no agent name
  const auto requests = m_server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Header("User-Agent"), "Sitevore/2.1 (test)");
  EXPECT_FALSE(requests[1].HasHeader("User-Agent"));
  for (const auto& request : requests) {
    EXPECT_FALSE(request.HasHeader("Accept-Encoding"));
    EXPECT_FALSE(request.HasHeader("Referer"));
    EXPECT_FALSE(request.HasHeader("Authorization"));
    EXPECT_EQ(request.Header("Host"), "127.0.0.1:" + std::to_string(m_server.Port()));
  }
}

TEST_F(HttpSessionTest, EncodedBodyIsKeptAsSent) {
  // Not valid gzip: decoding would fail the transfer, keeping it delivers the bytes unchanged.
  const std::string body = "\x1f\x8b not really compressed";
  m_server.Route("/z",
                 Reply{200, {{"Content-Encoding", "gzip"}, {"Content-Type", "text/plain"}}, body});
  const Result r = Get(m_session, m_server.Url("/z"));
  ASSERT_TRUE(r.sent) << r.errorText;
  EXPECT_EQ(r.body, body);
  EXPECT_EQ(r.last, 0);
}

TEST(CompatibilityHeaderBlockTest, Table) {
  const std::string common =
      "Accept: image/gif, image/x-xbitmap, image/jpeg, */*\r\n"
      "Accept-Language: en-us\r\n";
  struct Case {
    const char* host;
    uint16_t port;
    std::string referer;
  } const cases[] = {
      {"www.example.com", 80, "Referer: http://www.example.com/index.html\r\n"},
      {"host", 443, "Referer: https://host/index.html\r\n"},
      {"host", 8443, "Referer: http://host/index.html\r\n"},
      {"127.0.0.1", 8080, "Referer: http://127.0.0.1/index.html\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompatibilityHeaderBlock(c.host, c.port),
              common + c.referer + "Connection: Keep-Alive\r\n")
        << c.host << ":" << c.port;
  }
}

TEST_F(HttpSessionTest, AddedHeadersReplaceTheLibrarysOwnAndEarlierOnes) {
  m_server.Route("/p", Reply::Text("x"));
  const std::string block =
      CompatibilityHeaderBlock("127.0.0.1", m_server.Port()) + "X-Twice: first\r\nx-twice: second";
  ASSERT_TRUE(Get(m_session, m_server.Url("/p"), block).sent);
  const RecordedRequest request = m_server.Requests().at(0);
  const auto count = [&](std::string_view name) {
    return std::count_if(request.headers.begin(), request.headers.end(), [&](const auto& h) {
      return h.first.size() == name.size() &&
             std::equal(name.begin(), name.end(), h.first.begin(),
                        [](char a, char b) { return std::tolower(a) == std::tolower(b); });
    });
  };
  EXPECT_EQ(request.Header("Accept"), "image/gif, image/x-xbitmap, image/jpeg, */*");
  EXPECT_EQ(count("Accept"), 1);
  EXPECT_EQ(request.Header("Accept-Language"), "en-us");
  EXPECT_EQ(request.Header("Referer"), "http://127.0.0.1/index.html");
  EXPECT_EQ(request.Header("Connection"), "Keep-Alive");
  EXPECT_EQ(request.Header("X-Twice"), "second");
  EXPECT_EQ(count("X-Twice"), 1);

  // The session's next transfer adds none: nothing of the block carries over.
  m_server.ClearRequests();
  ASSERT_TRUE(Get(m_session, m_server.Url("/p")).sent);
  const RecordedRequest next = m_server.Requests().at(0);
  EXPECT_EQ(next.Header("Accept"), "*/*");
  EXPECT_FALSE(next.HasHeader("Accept-Language"));
  EXPECT_FALSE(next.HasHeader("Referer"));
  EXPECT_FALSE(next.HasHeader("X-Twice"));
}

TEST_F(HttpSessionTest, NamedProxyCarriesEveryRequestWithoutBypass) {
  // The bypass list of the environment would exempt every host; the named proxy ignores it.
  m_env.Set("no_proxy", "*").Set("NO_PROXY", "*");
  HttpSessionOptions options;
  options.useProxy = true;
  options.proxyHost = "127.0.0.1";
  options.proxyPort = m_server.Port();
  HttpSession proxied(options);
  m_server.Route("http://netgarner.invalid/page?x=1", Reply::Text("via proxy"));
  const Result r = Get(proxied, "http://netgarner.invalid/page?x=1");
  ASSERT_TRUE(r.sent) << r.errorText;
  EXPECT_EQ(r.body, "via proxy");
  const auto requests = m_server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "http://netgarner.invalid/page?x=1");
  EXPECT_EQ(requests[0].Header("Host"), "netgarner.invalid");
  EXPECT_EQ(ProxyUrl("127.0.0.1", m_server.Port()),
            "http://127.0.0.1:" + std::to_string(m_server.Port()));
}

TEST_F(HttpSessionTest, WithoutNamedProxyTheEnvironmentDecides) {
  m_env.Set("http_proxy", m_server.Url("").c_str());
  m_server.Route("http://netgarner.invalid/env", Reply::Text("via environment"));
  HttpSession session;
  const Result r = Get(session, "http://netgarner.invalid/env");
  ASSERT_TRUE(r.sent) << r.errorText;
  EXPECT_EQ(r.body, "via environment");
}

TEST_F(HttpSessionTest, AbortBeforeSendingAndAfterClosing) {
  m_server.Route("/p", Reply::Text("x"));
  auto transfer = m_session.OpenRequest(m_server.Url("/p"));
  ASSERT_TRUE(transfer);
  EXPECT_TRUE(transfer->Abort());
  EXPECT_FALSE(transfer->SendRequest());
  EXPECT_EQ(transfer->Error(), TransferError::Aborted);
  char block[16];
  EXPECT_EQ(transfer->Read(block, sizeof block), -1);
  transfer->Close();
  EXPECT_FALSE(transfer->Abort());
  EXPECT_EQ(m_server.RequestCount(), 0u);

  // An abort after the whole body arrived still fails the next read.
  transfer = m_session.OpenRequest(m_server.Url("/p"));
  ASSERT_TRUE(transfer && transfer->SendRequest());
  EXPECT_TRUE(transfer->Abort());
  EXPECT_EQ(transfer->Read(block, sizeof block), -1);
  EXPECT_EQ(transfer->Error(), TransferError::Aborted);
}

// A self-signed certificate for 127.0.0.1, valid from 2000 to 2100, that no system trusts.
constexpr const char* kUntrustedCert = R"(-----BEGIN CERTIFICATE-----
MIIBWDCB/6ADAgECAgEBMAoGCCqGSM49BAMCMBQxEjAQBgNVBAMMCTEyNy4wLjAu
MTAgFw0wMDAxMDEwMDAwMDBaGA8yMTAwMDEwMTAwMDAwMFowFDESMBAGA1UEAwwJ
MTI3LjAuMC4xMFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEUyT5g2weGjh2sgt6
EtwHJXuOG4G80fmWzzwbgR4wkPsVDYdnajuD7MUSNESK9aB3ujGqxnRDGdmUGrxG
6zzniaNAMD4wDwYDVR0RBAgwBocEfwAAATAMBgNVHRMBAf8EAjAAMB0GA1UdDgQW
BBTnnU389ui60vtcBcY5JIBHNk1bXTAKBggqhkjOPQQDAgNIADBFAiEA11bDaKNm
r983b/lks5C+fHA7zai4O3M/cPo0JiiXbWYCIFVOCNVjhNnWo1vqz1hSYUkM20G9
2gF/Une7wr9b21XY
-----END CERTIFICATE-----
)";
constexpr const char* kUntrustedKey = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgPduetqSs+g8jhliU
DN1xwVE4PiZwyrFSiYXfJ05qI8GhRANCAARTJPmDbB4aOHayC3oS3Acle44bgbzR
+ZbPPBuBHjCQ+xUNh2dqO4PsxRI0RIr1oHe6MarGdEMZ2ZQavEbrPOeJ
-----END PRIVATE KEY-----
)";

TEST_F(HttpSessionTest, CertificateTheSystemDoesNotTrustEndsTheTransfer) {
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
  GTEST_SKIP() << "this build's test server has no TLS (cpp-httplib without OpenSSL)";
#else
  Sandbox files;
  const std::string cert = files.Write("cert.pem", kUntrustedCert).string();
  const std::string key = files.Write("key.pem", kUntrustedKey).string();
  httplib::SSLServer server(cert.c_str(), key.c_str());
  ASSERT_TRUE(server.is_valid());
  server.Get("/", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("secret", "text/plain");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread listener([&] { server.listen_after_bind(); });
  ASSERT_TRUE(WaitFor([&] { return server.is_running(); }));

  // The session checks the certificate like a browser and refuses it.
  const Result r = Get(m_session, "https://127.0.0.1:" + std::to_string(port) + "/");
  EXPECT_FALSE(r.sent);
  EXPECT_EQ(r.error, TransferError::Tls) << r.errorText;
  EXPECT_NE(r.errorText.find("certificate"), std::string::npos) << r.errorText;

  server.stop();
  listener.join();
#endif
}

}  // namespace
