// An abort from another thread while a redirection is being judged keeps its target from being
// asked at all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "platform/http_session.h"
#include "support/posix_env.h"
#include "support/test_server.h"

namespace {

class HttpRedirectThreadsTest : public ::testing::Test {
 protected:
  HttpRedirectThreadsTest() {
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      unsetenv(name);
    }
  }
  TestServer m_server;
  HttpSession m_session;  // the fixed time-outs: an abort that is missed waits 40 s
};

TEST_F(HttpRedirectThreadsTest, AnAbortDuringTheHopCheckStopsBeforeTheTarget) {
  m_server.Route("/r", Reply::Redirect("/t"));
  m_server.Route("/t", Reply::Text("t"));
  std::unique_ptr<Transfer> transfer;
  transfer = m_session.OpenRequest(m_server.Url("/r"), {}, {}, [&](const std::string&) {
    std::thread user([&] { EXPECT_TRUE(transfer->Abort()); });
    user.join();
    return HopDecision{.follow = true};
  });
  ASSERT_TRUE(transfer);
  EXPECT_FALSE(transfer->SendRequest());
  EXPECT_EQ(transfer->Error(), TransferError::Aborted);
  EXPECT_EQ(m_server.RequestsFor("/t").size(), 0u);
  transfer->Close();
}

}  // namespace
