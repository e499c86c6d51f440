/*
 * Supplies the system clock and random source and the two process-wide pointers through which
 * callers reach them. The getters return whatever the pointers hold at that moment; the setters
 * swap the pointer without taking ownership, so a replacement must outlive its use.
 */
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

namespace {

class SystemClock final : public Clock {
 public:
  std::time_t Now() const override { return std::time(nullptr); }
  uint32_t TickCount() const override {
    using namespace std::chrono;
    // The cast keeps the low 32 bits, so the count restarts at 0 after about 49.7 days; unsigned
    // subtraction still gives the right interval across one wrap.
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }
  void Sleep(uint32_t ms) const override {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
};

class SystemRandom final : public RandomSource {
 public:
  uint32_t Next() override {
    // One generator per thread, seeded from the clock and the thread, so that no lock is needed.
    thread_local std::mt19937 gen(
        static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count() ^
                              std::hash<std::thread::id>{}(std::this_thread::get_id())));
    // Clearing the top bit of the 32-bit output gives the promised range below 2^31.
    return gen() & 0x7fffffffu;
  }
};

SystemClock g_systemClock;
SystemRandom g_systemRandom;
std::atomic<Clock*> g_clock{&g_systemClock};
std::atomic<RandomSource*> g_random{&g_systemRandom};

}  // namespace

Clock& GetClock() { return *g_clock.load(std::memory_order_acquire); }
void SetClock(Clock* clock) {
  // The release store pairs with the getter's acquire load, so a thread that sees the new pointer
  // also sees the object built behind it.
  g_clock.store(clock ? clock : &g_systemClock, std::memory_order_release);
}
RandomSource& GetRandom() { return *g_random.load(std::memory_order_acquire); }
void SetRandom(RandomSource* random) {
  g_random.store(random ? random : &g_systemRandom, std::memory_order_release);
}
