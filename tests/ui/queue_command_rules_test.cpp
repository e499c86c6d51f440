// The queue view's update rules over every mode, selection and command.
#include "ui/queue_command_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using C = QueueCommand;
using M = QueueViewMode;

struct Rule {
  C command;
  const char* name;
  // Expected in Logs, Status, Files, each without and with a selection ('1' enabled).
  const char* expected;  // "LL SS FF": none/some selected per mode
};

// One line per command; the columns are Logs(0,1), Status(0,1), Files(0,1).
const std::vector<Rule> kRules = {
    {C::Delete, "Delete", "00 01 01"},
    {C::DownloadNow, "DownloadNow", "00 00 01"},
    {C::MoveToTop, "MoveToTop", "00 00 01"},
    {C::MoveToBottom, "MoveToBottom", "00 00 01"},
    {C::Randomize, "Randomize", "00 00 01"},
    {C::CopyUrl, "CopyUrl", "00 00 01"},
    {C::OpenUrl, "OpenUrl", "00 00 01"},
    {C::IgnoreFilename, "IgnoreFilename", "00 00 01"},
    {C::IgnoreDomain, "IgnoreDomain", "00 00 01"},
    {C::GotoCurrent, "GotoCurrent", "00 00 11"},
};

TEST(QueueCommandEnabledTest, ModeBySelectionByCommand) {
  const M modes[] = {M::Logs, M::Status, M::Files};
  const char* modeNames[] = {"Logs", "Status", "Files"};
  for (const Rule& rule : kRules) {
    for (size_t m = 0; m < 3; ++m) {
      for (size_t s = 0; s < 2; ++s) {
        const bool expected = rule.expected[m * 3 + s] == '1';
        // One and many selected rows answer alike.
        for (size_t rows : s == 0 ? std::vector<size_t>{0} : std::vector<size_t>{1, 3}) {
          EXPECT_EQ(QueueCommandEnabled(rule.command, modes[m], rows), expected)
              << rule.name << " in " << modeNames[m] << " with " << rows << " selected";
        }
      }
    }
  }
}

}  // namespace
