// Redirections followed hop by hop: the hop check sees every target before anything is sent
// there, the login goes only where it is allowed, a hop from a public address into the local
// network is refused; and the address classes and origins these rules rest on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/http_session.h"
#include "platform/url_parts.h"
#include "support/posix_env.h"
#include "support/test_server.h"

namespace {

struct Outcome {
  bool sent = false;
  int32_t status = 0;
  std::string body;
  TransferError error = TransferError::None;
  std::string errorText;
};

Outcome Get(HttpSession& session, const std::string& url, HopCheck check = {},
            std::string_view user = {}, std::string_view password = {}) {
  Outcome outcome;
  std::unique_ptr<Transfer> transfer = session.OpenRequest(url, user, password, std::move(check));
  if (!transfer) {
    ADD_FAILURE() << "no transfer for " << url;
    return outcome;
  }
  outcome.sent = transfer->SendRequest();
  if (outcome.sent) {
    outcome.status = transfer->StatusCode();
    char block[2048];
    for (int64_t n; (n = transfer->Read(block, sizeof block)) > 0;) {
      outcome.body.append(block, static_cast<size_t>(n));
    }
  }
  outcome.error = transfer->Error();
  outcome.errorText = transfer->ErrorText();
  transfer->Close();
  return outcome;
}

// A proxy from the environment must not carry the tests' loopback requests.
class HttpRedirectTest : public ::testing::Test {
 protected:
  HttpRedirectTest() {
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      unsetenv(name);
    }
  }
  std::string Url(std::string_view path, std::string_view host = "127.0.0.1") const {
    return m_server.Url(path, host);
  }

  TestServer m_server{TestServer::Options{.secondHost = true}};
};

TEST_F(HttpRedirectTest, TheHopCheckSeesEveryTargetBeforeItIsAsked) {
  // A redirection's own body is dropped, a long one with its connection.
  m_server.Route("/docs", Reply{301, {{"Location", "/docs/"}}, std::string(200000, 'x')});
  m_server.Route("/docs/", Reply::Redirect(Url("/final", "127.0.0.2"), 307));
  m_server.Route("/final", Reply::Text("final"));
  std::vector<std::string> seen;
  size_t requestsWhenAsked = 0;
  HttpSession session;
  const Outcome followed = Get(session, Url("/docs"), [&](const std::string& target) {
    seen.push_back(target);
    requestsWhenAsked = m_server.RequestCount();
    return HopDecision{.follow = true};
  });
  ASSERT_TRUE(followed.sent) << followed.errorText;
  EXPECT_EQ(followed.body, "final");
  // Absolute, resolved against the URL that answered.
  EXPECT_EQ(seen, (std::vector<std::string>{Url("/docs/"), Url("/final", "127.0.0.2")}));
  EXPECT_EQ(requestsWhenAsked, 2u);

  // Refused: the transfer ends naming the target, and the target is never asked.
  m_server.ClearRequests();
  const Outcome refused = Get(session, Url("/docs"), [&](const std::string& target) {
    return HopDecision{.follow = target.find("127.0.0.2") == std::string::npos};
  });
  EXPECT_FALSE(refused.sent);
  EXPECT_EQ(refused.error, TransferError::HopRefused);
  EXPECT_EQ(refused.errorText, "redirected to " + Url("/final", "127.0.0.2"));
  EXPECT_EQ(m_server.RequestsFor("/final").size(), 0u);
  EXPECT_EQ(m_server.RequestCount(), 2u);

  // The session goes on with its next transfer.
  const Outcome next = Get(session, Url("/final"));
  ASSERT_TRUE(next.sent) << next.errorText;
  EXPECT_EQ(next.body, "final");
}

TEST_F(HttpRedirectTest, TheLoginGoesOnlyToTheOriginsItIsAllowedFor) {
  TestServer otherPort;  // 127.0.0.1 on a port of its own
  otherPort.Route("/t", Reply::Text("t"));
  m_server.Route("/t", Reply::Text("t"));
  m_server.Route("/same", Reply::Redirect("/t"));
  m_server.Route("/host", Reply::Redirect(Url("/t", "127.0.0.2")));
  m_server.Route("/port", Reply::Redirect(otherPort.Url("/t")));
  struct Case {
    const char* path;
    bool withCheck;  // the check allows the login to the first server's own origin only
    bool loginFollows;
  } const cases[] = {{"/same", false, true}, {"/host", false, false}, {"/port", false, false},
                     {"/same", true, true},  {"/host", true, false},  {"/port", true, false}};
  HttpSession session;
  const std::string origin = Url("/");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.withCheck ? " with check" : ""));
    m_server.ClearRequests();
    otherPort.ClearRequests();
    HopCheck check;
    if (c.withCheck) {
      check = [&](const std::string& target) {
        return HopDecision{.follow = true, .login = SameOrigin(target, origin)};
      };
    }
    const Outcome outcome = Get(session, Url(c.path), check, "user", "pw");
    ASSERT_TRUE(outcome.sent) << outcome.errorText;
    std::vector<RecordedRequest> requests = m_server.Requests();
    for (const RecordedRequest& r : otherPort.Requests()) requests.push_back(r);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Header("Authorization"), BasicAuthorization("user", "pw"));
    EXPECT_EQ(requests[1].path, "/t");
    EXPECT_EQ(requests[1].HasHeader("Authorization"), c.loginFollows);
  }
  // A check that allows the login cannot make one up for a request given none.
  m_server.ClearRequests();
  const Outcome none = Get(session, Url("/same"), [](const std::string&) {
    return HopDecision{.follow = true, .login = true};
  });
  ASSERT_TRUE(none.sent);
  for (const RecordedRequest& r : m_server.Requests()) EXPECT_FALSE(r.HasHeader("Authorization"));
}

// The tests' hosts are all on loopback: 127.0.0.2 plays a public host.
AddressClass TestClasses(std::string_view address) {
  return address == "127.0.0.2" ? AddressClass::Public : AddressClass::Local;
}

TEST_F(HttpRedirectTest, AHopFromAPublicAddressIntoTheLocalNetworkIsRefused) {
  HttpSessionOptions options;
  options.addressClass = TestClasses;
  HttpSession session(options);
  m_server.Route("/t", Reply::Text("arrived"));
  m_server.Route("/to-local", Reply::Redirect(Url("/t")));
  m_server.Route("/to-public", Reply::Redirect(Url("/t", "127.0.0.2")));
  m_server.Route("/stay", Reply::Redirect("/t"));
  // Through a public hop first: the second hop into the local network is still refused.
  m_server.Route("/via-public", Reply::Redirect(Url("/to-local", "127.0.0.2")));
  struct Case {
    const char* host;
    const char* path;
    bool followed;
  } const cases[] = {
      {"127.0.0.2", "/to-local", false}, {"127.0.0.1", "/via-public", false},
      {"127.0.0.1", "/to-public", true}, {"127.0.0.1", "/stay", true},
      {"127.0.0.2", "/stay", true},      {"127.0.0.1", "/to-local", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.host) + c.path);
    m_server.ClearRequests();
    const Outcome outcome = Get(session, Url(c.path, c.host));
    if (c.followed) {
      ASSERT_TRUE(outcome.sent) << outcome.errorText;
      EXPECT_EQ(outcome.body, "arrived");
    } else {
      EXPECT_FALSE(outcome.sent);
      EXPECT_EQ(outcome.error, TransferError::LocalNetwork) << outcome.errorText;
      EXPECT_EQ(outcome.errorText,
                "redirected to " + Url("/t") + ", an address of the local network");
      // Refused on the connection, before a byte of the request went out.
      EXPECT_EQ(m_server.RequestsFor("/t").size(), 0u);
    }
  }
  // Even a hop check that allows everything cannot let it through.
  m_server.ClearRequests();
  const Outcome checked = Get(session, Url("/to-local", "127.0.0.2"),
                              [](const std::string&) { return HopDecision{.follow = true}; });
  EXPECT_EQ(checked.error, TransferError::LocalNetwork);
  EXPECT_EQ(m_server.RequestsFor("/t").size(), 0u);
}

TEST_F(HttpRedirectTest, ThroughAProxyTheURLsNumericHostDecidesTheClass) {
  // The proxy is the only address connected to; the hosts themselves are named in the URLs.
  HttpSessionOptions options;
  options.useProxy = true;
  options.proxyHost = "127.0.0.1";
  options.proxyPort = m_server.Port();
  HttpSession proxied(options);
  m_server.Route("http://public.invalid/private", Reply::Redirect("http://10.0.0.1/admin"));
  m_server.Route("http://public.invalid/loopback", Reply::Redirect("http://[::1]:8080/"));
  m_server.Route("http://public.invalid/named", Reply::Redirect("http://localhost/"));
  m_server.Route("http://public.invalid/other", Reply::Redirect("http://other.invalid/t"));
  m_server.Route("http://other.invalid/t", Reply::Text("arrived"));
  for (const char* path : {"/private", "/loopback", "/named"}) {
    SCOPED_TRACE(path);
    m_server.ClearRequests();
    const Outcome outcome = Get(proxied, std::string("http://public.invalid") + path);
    EXPECT_FALSE(outcome.sent);
    EXPECT_EQ(outcome.error, TransferError::LocalNetwork) << outcome.errorText;
    EXPECT_EQ(m_server.RequestCount(), 1u);
  }
  const Outcome outcome = Get(proxied, "http://public.invalid/other");
  ASSERT_TRUE(outcome.sent) << outcome.errorText;
  EXPECT_EQ(outcome.body, "arrived");
}

TEST(ClassifyAddressTest, Table) {
  struct Case {
    const char* address;
    AddressClass expected;
  } const cases[] = {
      {"127.0.0.1", AddressClass::Local},
      {"127.255.1.2", AddressClass::Local},
      {"10.1.2.3", AddressClass::Local},
      {"172.16.0.1", AddressClass::Local},
      {"172.31.255.255", AddressClass::Local},
      {"172.32.0.1", AddressClass::Public},
      {"172.15.255.255", AddressClass::Public},
      {"192.168.1.1", AddressClass::Local},
      {"192.169.1.1", AddressClass::Public},
      {"169.254.169.254", AddressClass::Local},
      {"0.0.0.0", AddressClass::Local},
      {"8.8.8.8", AddressClass::Public},
      {"::1", AddressClass::Local},
      {"::", AddressClass::Local},
      {"fe80::1", AddressClass::Local},
      {"fd12:3456::1", AddressClass::Local},
      {"fc00::1", AddressClass::Local},
      {"::ffff:192.168.0.1", AddressClass::Local},
      {"::ffff:8.8.8.8", AddressClass::Public},
      {"2001:db8::1", AddressClass::Public},
      {"fec0::1", AddressClass::Public},
      {"example.com", AddressClass::Public},
      {"", AddressClass::Public},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyAddress(c.address), c.expected) << c.address;
  }
}

TEST(SameOriginTest, Table) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } const cases[] = {
      {"http://h/a", "http://H/b?c", true},
      {"http://h/a", "http://h:80/", true},
      {"https://h/", "https://h:443/x", true},
      {"http://h/", "https://h/", false},
      {"http://h:8080/", "http://h:8081/", false},
      {"http://h/", "http://www.h/", false},
      {"HTTP://h/", "http://h/", true},
      {"http://h/", "not a url", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameOrigin(c.a, c.b), c.same) << c.a << " " << c.b;
  }
}

}  // namespace
