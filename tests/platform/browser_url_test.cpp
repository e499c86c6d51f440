// Which texts may reach the web browser: http and https URLs with a server, nothing else.
#include "platform/browser_url.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct BrowserCase {
  std::string url;
  bool opens;
};

TEST(IsBrowserUrlTest, OnlyHttpAndHttps) {
  const BrowserCase cases[] = {
      {"http://example.test/", true},
      {"http://example.test", true},
      {"HTTPS://Example.Test/a?b#c", true},
      {"HtTp://example.test:8080/x", true},
      {"https://joe:pw@example.test/", true},
      {"file:///etc/passwd", false},
      {"FILE://host/share", false},
      {"javascript:alert(1)", false},
      {"javascript://example.test/%0aalert(1)", false},
      {"mailto:someone@example.test", false},
      {"data:text/html,<b>x</b>", false},
      {"ftp://example.test/", false},
      {"httpx://example.test/", false},
      {"http:/x", false},
      {"http:example.test", false},
      {"http://", false},
      {"http:///etc/passwd", false},
      {" http://example.test/", false},
      {"example.test", false},
      {"", false},
  };
  for (const BrowserCase& c : cases) {
    EXPECT_EQ(IsBrowserUrl(c.url), c.opens) << "'" << c.url << "'";
  }
}

}  // namespace
