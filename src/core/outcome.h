// How a queue entry ends, as a value: the state it is left in, the message logged with its URL
// and why. Pipeline steps hand it back instead of a bare true or false, so what happened cannot
// be dropped or guessed by the caller.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "core/states.h"

struct [[nodiscard]] Outcome {
  ItemState state;
  int32_t messageId;        // MessageId
  std::string reason = {};  // may be empty: then no reason record follows
};

// What a step left its entry with: passed on to the next step, or an outcome that ends it,
// which the caller applies with CDownloadItem::SetOutcome.
class [[nodiscard]] StepResult {
 public:
  StepResult() = default;                                         // passed
  StepResult(Outcome outcome) : m_outcome(std::move(outcome)) {}  // NOLINT: ends the entry
  static StepResult Pass() { return {}; }

  bool Passed() const { return !m_outcome; }
  explicit operator bool() const { return Passed(); }
  // Only for a result that did not pass.
  const Outcome& outcome() const& { return *m_outcome; }
  Outcome&& outcome() && { return std::move(*m_outcome); }

 private:
  std::optional<Outcome> m_outcome;
};
