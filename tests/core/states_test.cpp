#include "core/states.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "core/download_item.h"
#include "core/outcome.h"
#include "core/session.h"
#include "settings/messages.h"

namespace {

// A state is no number and no other kind of state: mixing them up does not compile.
static_assert(!std::is_convertible_v<ItemState, int32_t>);
static_assert(!std::is_convertible_v<int32_t, ItemState>);
static_assert(!std::is_convertible_v<SessionState, int32_t>);
static_assert(!std::is_convertible_v<ItemState, SessionState>);
static_assert(!std::is_assignable_v<AtomicField<ItemState>&, int32_t>);
static_assert(!std::is_assignable_v<AtomicField<SessionState>&, ItemState>);

// An outcome names its state as a state, so a message id or a bare number cannot stand there.
template <typename Item>
constexpr bool kOutcomeTakesNumbers = requires(Item& item, CSession& session) {
  item.SetOutcome(session, {5, IDS_DOWNLOAD_FAILED});
};
template <typename Item>
constexpr bool kOutcomeTakesStates = requires(Item& item, CSession& session) {
  item.SetOutcome(session, {ItemFailed, IDS_DOWNLOAD_FAILED});
};
static_assert(!kOutcomeTakesNumbers<CDownloadItem>);
static_assert(kOutcomeTakesStates<CDownloadItem>);

// The numbers are what the views, the log and stored files have always used.
TEST(States, KeepTheirStoredNumbers) {
  const std::pair<ItemState, int32_t> items[] = {
      {ItemWaiting, 0}, {ItemConnecting, 1}, {ItemReceiving, 2}, {ItemParsing, 3}, {ItemDone, 4},
      {ItemFailed, 5},  {ItemSkipped, 6},    {ItemNameClash, 7}, {ItemBroken, 8},
  };
  for (const auto& [state, number] : items) EXPECT_EQ(ToInt(state), number);
  const std::pair<SessionState, int32_t> sessions[] = {
      {SessionNew, 0},     {SessionWaiting, 1}, {SessionStarting, 2},
      {SessionRunning, 3}, {SessionClosed, 5},  {SessionRemoving, 6},
  };
  for (const auto& [state, number] : sessions) EXPECT_EQ(ToInt(state), number);
}

}  // namespace
