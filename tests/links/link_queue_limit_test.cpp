// The queue limit in link admission: past it links are refused the way the level rule refuses
// them, and the session says so once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/queue_commands.h"
#include "link_fixture.h"
#include "links/link_admission.h"
#include "settings/messages.h"

namespace {

class QueueLimitTest : public LinkTest {
 protected:
  QueueLimitTest() {
    Session().m_nQueueLimit = 3;
    Session().m_strUrl = "http://h/start.html";
    EXPECT_TRUE(Session().BuildQueue());  // the start entry counts
  }

  // The session's log, as (kind, id) pairs.
  std::vector<std::pair<int32_t, int32_t>> LogIds() {
    std::vector<std::pair<int32_t, int32_t>> ids;
    for (const LogRecord& r : Session().LogSnapshot()) ids.emplace_back(r.kind, r.stringId);
    return ids;
  }
};

TEST_F(QueueLimitTest, FullQueueRefusesLinksAndLogsOnce) {
  EXPECT_TRUE(AddLink(m_page, Session(), "http://h/a.html", ""));
  EXPECT_TRUE(AddLink(m_page, Session(), "http://h/b.jpg", ""));
  ASSERT_EQ(Queue().size(), 3u);
  EXPECT_TRUE(LogIds().empty());

  // A link that other rules refuse does not count as one the limit refused.
  EXPECT_FALSE(AddLink(m_page, Session(), "http://h/c.zip", ""));
  EXPECT_TRUE(LogIds().empty());

  EXPECT_FALSE(AddLink(m_page, Session(), "http://h/c.html", ""));
  EXPECT_FALSE(AddLink(m_page, Session(), "http://h/d.gif", ""));
  EXPECT_FALSE(AddLink(m_page, Session(), "http://h/c.html", ""));
  EXPECT_EQ(Queue().size(), 3u);
  // Refused like a level refusal: not remembered, so not held against the URL later.
  EXPECT_FALSE(Session().IsKnownUrl("http://h/c.html"));
  EXPECT_EQ(Session().KnownUrlCount(), 3u);
  const std::vector<std::pair<int32_t, int32_t>> once = {{LogWarning, IDS_QUEUE_LIMIT}};
  EXPECT_EQ(LogIds(), once);
  EXPECT_EQ(FormatMessage(IDS_QUEUE_LIMIT, Session().LogSnapshot()[0].argument),
            "Queue limit reached; further links were not queued.");
}

TEST_F(QueueLimitTest, DeletedEntriesMakeRoomButStayKnown) {
  ASSERT_TRUE(AddLink(m_page, Session(), "http://h/a.html", ""));
  ASSERT_TRUE(AddLink(m_page, Session(), "http://h/b.html", ""));
  EXPECT_FALSE(AddLink(m_page, Session(), "http://h/c.html", ""));
  ASSERT_EQ(DeleteEntries(Session(), {1, 2}, QueueRows::Files), 2u);

  // With PreventRepeating on, a removed URL is not queued again; new ones fit once more.
  EXPECT_FALSE(AddLink(m_page, Session(), "http://h/a.html", ""));
  EXPECT_TRUE(AddLink(m_page, Session(), "http://h/c.html", ""));
  EXPECT_TRUE(AddLink(m_page, Session(), "http://h/d.html", ""));
  EXPECT_FALSE(AddLink(m_page, Session(), "http://h/e.html", ""));
  EXPECT_EQ(QueuedUrls(), (std::vector<std::string>{"http://h/start.html", "http://h/c.html",
                                                    "http://h/d.html"}));
  // Reached twice, told once.
  EXPECT_EQ(LogIds(), (std::vector<std::pair<int32_t, int32_t>>{{LogWarning, IDS_QUEUE_LIMIT}}));
}

TEST_F(QueueLimitTest, ProductionSessionsUseTheNamedLimit) {
  CSession fresh;
  EXPECT_EQ(fresh.m_nQueueLimit, MaxQueuedEntries);
  EXPECT_EQ(MaxQueuedEntries, 1'000'000u);
}

}  // namespace
