// Time and chance for the core: log times, tick counts, sleeps and the shuffle's random numbers
// come through these small interfaces so that tests can fix them.
#pragma once

#include <cstdint>
#include <ctime>

class Clock {
 public:
  virtual ~Clock() = default;
  // All three are called from any thread; implementations must be thread-safe.
  virtual std::time_t Now() const = 0;     // calendar time in seconds
  virtual uint32_t TickCount() const = 0;  // milliseconds, wrapping like a 32-bit tick count
  virtual void Sleep(uint32_t ms) const = 0;
};

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // Called from any thread; returns a value in [0, 2^31).
  virtual uint32_t Next() = 0;
};

// The process-wide instances. Set* with nullptr restores the system ones. Tests set them before
// any thread that uses them starts, and restore them after those threads have ended.
Clock& GetClock();
void SetClock(Clock* clock);
RandomSource& GetRandom();
void SetRandom(RandomSource* random);
