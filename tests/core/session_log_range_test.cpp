// A part of a session's log: the log view copies only the records of the rows it shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/session.h"
#include "core/states.h"
#include "settings/messages.h"

namespace {

std::vector<std::string> Arguments(const std::vector<LogRecord>& records) {
  std::vector<std::string> out;
  for (const LogRecord& r : records) out.push_back(r.argument);
  return out;
}

TEST(SessionLogRange, CopiesAtMostCountRecordsFromTheIndexOn) {
  CRefHolder<CSession> session = CRefHolder<CSession>::Adopt(new CSession);
  for (const char* a : {"a", "b", "c", "d"}) session->Log(LogInfo, IDS_FILE_NOT_FOUND, a);
  using V = std::vector<std::string>;
  EXPECT_EQ(Arguments(session->LogSnapshot()), (V{"a", "b", "c", "d"}));
  EXPECT_EQ(Arguments(session->LogSnapshot(1, 2)), (V{"b", "c"}));
  EXPECT_EQ(Arguments(session->LogSnapshot(2, 10)), (V{"c", "d"}));  // cut at the end
  EXPECT_EQ(Arguments(session->LogSnapshot(3, 1)), (V{"d"}));
  EXPECT_TRUE(session->LogSnapshot(1, 0).empty());
  EXPECT_TRUE(session->LogSnapshot(4, 1).empty());
  EXPECT_TRUE(session->LogSnapshot(99).empty());
}

}  // namespace
