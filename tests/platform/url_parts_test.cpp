#include "platform/url_parts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ParseUrlTest, Table) {
  struct Case {
    const char* url;
    bool ok;
    ServiceType service = ServiceUnknown;
    const char* server = "";
    const char* object = "";
    uint16_t port = 0;
    const char* user = "";
    const char* password = "";
  } const cases[] = {
      {"http://host/path/page.html", true, ServiceHttp, "host", "/path/page.html", 80},
      {"https://host", true, ServiceHttps, "host", "/", 443},
      {"ftp://ftp.host/pub/", true, ServiceFtp, "ftp.host", "/pub/", 21},
      {"file:///tmp/a.html", true, ServiceFile, "", "/tmp/a.html", 0},
      {"file://server/share/x", true, ServiceFile, "server", "/share/x", 0},
      {"gopher://host/1", true, ServiceUnknown, "host", "/1", 0},
      {"svn+ssh://host/r", true, ServiceUnknown, "host", "/r", 0},
      // scheme without regard to case; the host as written
      {"HTTP://Host.Example.COM/A/B", true, ServiceHttp, "Host.Example.COM", "/A/B", 80},
      {"hTTpS://h/", true, ServiceHttps, "h", "/", 443},
      // the object holds the query and the fragment, and is at least "/"
      {"http://host/a?b=c/d#top", true, ServiceHttp, "host", "/a?b=c/d#top", 80},
      {"http://host?q=1", true, ServiceHttp, "host", "/?q=1", 80},
      {"http://host#frag", true, ServiceHttp, "host", "/#frag", 80},
      {"http://host/", true, ServiceHttp, "host", "/", 80},
      // login and port are not part of the host
      {"http://user:secret@host:8080/x", true, ServiceHttp, "host", "/x", 8080, "user", "secret"},
      {"http://user@host/", true, ServiceHttp, "host", "/", 80, "user", ""},
      {"http://us:er:pw@host/", true, ServiceHttp, "host", "/", 80, "us", "er:pw"},
      {"http://a@b@host/", true, ServiceHttp, "host", "/", 80, "a@b", ""},
      {"http://host/path@not-login", true, ServiceHttp, "host", "/path@not-login", 80},
      {"http://host?to=a@b:1", true, ServiceHttp, "host", "/?to=a@b:1", 80},
      {"https://host:444", true, ServiceHttps, "host", "/", 444},
      {"http://host:65535/", true, ServiceHttp, "host", "/", 65535},
      {"http://host:/x", true, ServiceHttp, "host", "/x", 80},
      {"ftp://u:p@ftp.host:2121/pub", true, ServiceFtp, "ftp.host", "/pub", 2121, "u", "p"},
      // IPv6 literals keep their brackets
      {"http://[::1]:8080/x", true, ServiceHttp, "[::1]", "/x", 8080},
      {"http://[2001:db8::7]/", true, ServiceHttp, "[2001:db8::7]", "/", 80},
      {"http://127.0.0.1:81", true, ServiceHttp, "127.0.0.1", "/", 81},
      // not absolute URLs
      {"", false},
      {"host/path", false},
      {"www.host.com", false},
      {"/path/only", false},
      {"://host/", false},
      {"http:/host/", false},
      {"http:host", false},
      {"mailto:a@b.c", false},
      {"1http://host/", false},
      {"ht tp://host/", false},
      {"http://", false},
      {"http:///path", false},
      {"http://user:pw@/x", false},
      {"http://:80/", false},
      {"http://host:65536/", false},
      {"http://host:99999999999/", false},
      {"http://host:8a/", false},
      {"http://host:-1/", false},
      {"http://host: 80/", false},
      {"http://[::1/", false},
      {"http://[::1]x/", false},
  };
  for (const auto& c : cases) {
    UrlParts parts;
    ASSERT_EQ(ParseUrl(c.url, parts), c.ok) << c.url;
    if (!c.ok) continue;
    EXPECT_EQ(parts.service, c.service) << c.url;
    EXPECT_EQ(parts.server, c.server) << c.url;
    EXPECT_EQ(parts.object, c.object) << c.url;
    EXPECT_EQ(parts.port, c.port) << c.url;
    EXPECT_EQ(parts.user, c.user) << c.url;
    EXPECT_EQ(parts.password, c.password) << c.url;
  }
}

TEST(ParseUrlTest, ExplicitPortAndReuse) {
  UrlParts parts;
  ASSERT_TRUE(ParseUrl("http://u:p@host:80/a", parts));
  EXPECT_TRUE(parts.explicitPort);
  EXPECT_EQ(parts.scheme, "http");
  // A second parse starts from nothing: no login or port carried over.
  ASSERT_TRUE(ParseUrl("https://other/b", parts));
  EXPECT_FALSE(parts.explicitPort);
  EXPECT_EQ(parts.user, "");
  EXPECT_EQ(parts.password, "");
  EXPECT_EQ(parts.port, 443);
  EXPECT_EQ(DefaultPort(ServiceFile), 0);
}

}  // namespace
