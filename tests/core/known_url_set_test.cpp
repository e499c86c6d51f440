// The packed known-URL set against a plain set of strings: the same answers across many growths
// of the table and new blocks, for texts the packing could get wrong (empty, prefixes of each
// other, NUL bytes, texts longer than a block's share).
#include "core/known_url_set.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "support/colliding_urls.h"

namespace {

TEST(KnownUrlSetTest, TextsThatDifferOnlyAtTheEdgesAreDistinct) {
  KnownUrlSet set;
  const std::vector<std::string> texts = {
      "",
      "a",
      "ab",
      "b",
      std::string("a\0b", 3),
      std::string("a\0c", 3),
      std::string(20000, 'x'),  // longer than a quarter block: a block of its own
      std::string(20000, 'x') + "y",
      std::string(70000, 'z'),  // longer than a whole block
  };
  for (const std::string& text : texts) {
    EXPECT_FALSE(set.Contains(text)) << text.size();
    EXPECT_TRUE(set.Insert(text)) << text.size();
  }
  for (const std::string& text : texts) {
    EXPECT_TRUE(set.Contains(text)) << text.size();
    EXPECT_FALSE(set.Insert(text)) << "a repeat is not stored again";
  }
  EXPECT_EQ(set.Size(), texts.size());
  EXPECT_FALSE(set.Contains("abc"));
  EXPECT_FALSE(set.Contains(std::string(19999, 'x')));
}

TEST(KnownUrlSetTest, AnswersAsAPlainSetDoesThroughEveryGrowth) {
  KnownUrlSet set;
  std::unordered_set<std::string> reference;
  // Every third text repeats an earlier one; the lengths wander so that blocks fill unevenly.
  for (size_t k = 0; k < 200000; ++k) {
    const size_t n = k % 3 == 2 ? k / 7 : k;
    std::string url = "http://host" + std::to_string(n % 13) + ".example/" +
                      std::string(n % 97, 'p') + "/" + std::to_string(n) + ".jpg";
    const bool fresh = reference.insert(url).second;
    ASSERT_EQ(set.Insert(url), fresh) << url;
    ASSERT_EQ(set.Size(), reference.size());
  }
  for (const std::string& url : reference) ASSERT_TRUE(set.Contains(url)) << url;
  for (size_t k = 0; k < 20000; ++k) {
    const std::string miss =
        "http://host" + std::to_string(k % 13) + ".example/" + std::to_string(k) + ".png";
    ASSERT_FALSE(set.Contains(miss)) << miss;
  }
}

// Texts made to share one unkeyed hash value spread over the table like any others: no lookup
// walks past more than a short run, where an unkeyed table puts them all in one run.
TEST(KnownUrlSetTest, TextsCollidingUnderAnUnkeyedHashDoNotFormOneProbeRun) {
  const std::vector<std::string> urls = support::CollidingUrls(20000);
  const size_t shared = std::hash<std::string_view>{}(urls.front());
  for (const std::string& url : urls) ASSERT_EQ(std::hash<std::string_view>{}(url), shared);

  KnownUrlSet set;
  for (const std::string& url : urls) ASSERT_TRUE(set.Insert(url));
  EXPECT_EQ(set.Size(), urls.size());
  for (const std::string& url : urls) ASSERT_TRUE(set.Contains(url));
  EXPECT_LT(set.LongestProbe(), 200u);
}

}  // namespace
