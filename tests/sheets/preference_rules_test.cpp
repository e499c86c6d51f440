/*
 * Checks the two-way mapping between stored settings and the values a page edits. Agent names
 * collapse to one of two choices and each choice expands to one fixed name, so a read followed by
 * a write normalises the name. Proxy values are read, edited and written back on one settings
 * object, and the fields outside the edit must survive.
 */
#include "sheets/preference_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "settings/global_settings.h"

namespace {

TEST(AgentChoice, FromTheStoredName) {
  const struct {
    const char* name;
    int32_t choice;
  } cases[] = {
      {"Sitevore", AgentOwn},
      {"Sitevore/2.0 (MSIE compatible)", AgentOwn},  // "Sitevore" is tested first
      {"Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 5.0)", AgentBrowser},
      {"Microsoft Internet Explorer", AgentBrowser},
      {"msie", AgentOwn},  // case-sensitive
      {"sitevore Microsoft", AgentBrowser},
      {"Wget/1.21", AgentOwn},
      {"", AgentOwn},
  };
  for (const auto& c : cases) EXPECT_EQ(AgentChoice(c.name), c.choice) << c.name;
}

TEST(AgentChoice, BackToTheStoredName) {
  EXPECT_EQ(AgentNameForChoice(AgentOwn), "Sitevore");
  EXPECT_EQ(AgentNameForChoice(AgentBrowser), "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 5.0)");
  // Another stored name shows the program's own and is replaced by it on OK.
  GlobalSettings g;
  g.AgentName = "Wget/1.21";
  WritePrefValues(g, ReadPrefValues(g));
  EXPECT_EQ(g.AgentName.Get(), "Sitevore");
  g.AgentName = "Microsoft Internet Explorer";
  WritePrefValues(g, ReadPrefValues(g));
  EXPECT_EQ(g.AgentName.Get(), BrowserAgentString);
}

TEST(ProxyValues, TheSecureFlagGoesBackUnchanged) {
  GlobalSettings g;
  g.UseSSL = true;
  // The number is above 65535, the largest 16-bit port, so the check after the write also shows
  // that the round trip neither clamps nor truncates it.
  g.Port = 70000;
  ProxyValues v = ReadProxyValues(g);
  v.proxy = "proxy.local";
  v.useProxy = true;
  WriteProxyValues(g, v);
  EXPECT_TRUE(g.UseSSL.Get());
  EXPECT_EQ(g.Port.Get(), 70000);
  EXPECT_EQ(g.Proxy.Get(), "proxy.local");
  EXPECT_TRUE(g.UseProxy.Get());
}

}  // namespace
