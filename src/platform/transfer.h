// The open network transfer of one queue entry, as the core sees it: the entry holds it while it
// is open so that another thread can abort it. The HTTP layer implements it.
#pragma once

class Transfer {
 public:
  virtual ~Transfer() = default;
  // Any thread, any time, also concurrently with the worker's calls. Makes a read that is
  // blocked waiting for data return promptly with a failure. True when the abort took effect.
  virtual bool Abort() = 0;
};
