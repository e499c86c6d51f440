// Test doubles for the session core: a frame sink that records what was posted, a clock and a
// random source that tests drive, and a transfer whose abort the test can observe.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/frame_sink.h"
#include "core/session.h"
#include "platform/clock.h"
#include "platform/transfer.h"
#include "support/recording_sink.h"

// Named apart from the other fakes of this folder, which share the test programs.
namespace core_test {

using RecordingSink = support::RecordingSink;

// Calendar time stays where the test puts it; every TickCount call advances the tick by a
// step, so a time budget ends after a known number of passes.
class StepClock : public Clock {
 public:
  explicit StepClock(std::time_t now = 1'000'000, uint32_t tick = 5000, int32_t step = 1)
      : m_now(now), m_tick(tick), m_step(step) {}
  std::time_t Now() const override { return m_now.load(); }
  uint32_t TickCount() const override {
    ++m_calls;
    return m_tick.fetch_add(static_cast<uint32_t>(m_step.load()));
  }
  void Sleep(uint32_t) const override {}
  void SetNow(std::time_t now) { m_now = now; }
  void SetTick(uint32_t tick) { m_tick = tick; }
  void SetStep(int32_t step) { m_step = step; }
  uint32_t TickCalls() const { return m_calls; }

 private:
  std::atomic<std::time_t> m_now;
  mutable std::atomic<uint32_t> m_tick;
  std::atomic<int32_t> m_step;
  mutable std::atomic<uint32_t> m_calls{0};
};

// A seeded generator that counts how often it was asked.
class SeededRandom : public RandomSource {
 public:
  explicit SeededRandom(uint32_t seed = 1) : m_gen(seed) {}
  uint32_t Next() override {
    ++m_calls;
    return m_gen() & 0x7fffffffu;
  }
  void Reseed(uint32_t seed) { m_gen.seed(seed); }
  size_t Calls() const { return m_calls; }

 private:
  std::mt19937 m_gen;
  size_t m_calls = 0;
};

// A transfer that records its aborts and answers as told (or throws).
class FakeTransfer : public Transfer {
 public:
  enum class Answer { Succeed, Fail, Throw };
  explicit FakeTransfer(Answer answer = Answer::Succeed) : m_answer(answer) {}
  // The core only ever aborts a transfer; the rest belongs to the fetch.
  void AddRequestHeaders(std::string_view) override {}
  bool SendRequest() override { return false; }
  int32_t StatusCode() const override { return 0; }
  const std::string& RawHeaders() const override { return m_empty; }
  int64_t ContentLength() const override { return -1; }
  int64_t Read(char*, size_t) override { return -1; }
  void Close() override {}
  TransferError Error() const override { return TransferError::Aborted; }
  const std::string& ErrorText() const override { return m_empty; }

  bool Abort() override {
    ++m_aborts;
    if (m_answer == Answer::Throw) throw std::runtime_error("abort failed");
    return m_answer == Answer::Succeed;
  }
  int Aborts() const { return m_aborts; }

 private:
  Answer m_answer;
  std::atomic<int> m_aborts{0};
  std::string m_empty;
};

// Installs the recording sink, the step clock and the seeded random source for one test and
// puts the system ones back afterwards.
class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetFrameSink(&m_sink);
    SetClock(&m_clock);
    SetRandom(&m_random);
  }
  void TearDown() override {
    SetFrameSink(nullptr);
    SetClock(nullptr);
    SetRandom(nullptr);
  }

  RecordingSink m_sink;
  StepClock m_clock;
  SeededRandom m_random;
};

// Appends a fresh entry with the given URL, state and priority to the session's queue.
inline CDownloadItem* AddEntry(CSession& session, const std::string& url,
                               ItemState state = ItemWaiting, int32_t priority = PriorityNormal) {
  auto* item = new CDownloadItem();
  item->m_strUrl = url;
  item->m_nState = state;
  item->m_nPriority = priority;
  session.AppendItem(item);
  return item;
}

// The URLs of the queue from head to tail.
inline std::vector<std::string> QueueUrls(CSession& session) {
  CSession::Guard queue(session.m_csQueue);
  std::vector<std::string> urls;
  for (const CDownloadItem* item : session.m_queue) urls.push_back(item->m_strUrl);
  return urls;
}

}  // namespace core_test
