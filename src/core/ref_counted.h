// Intrusive reference counting for the objects that threads share (sessions and queue
// entries), and a scoped holder that gives its reference back on every path.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

class CRefCounted {
 public:
  CRefCounted() = default;
  CRefCounted(const CRefCounted&) = delete;
  CRefCounted& operator=(const CRefCounted&) = delete;
  virtual ~CRefCounted() = default;

  void AddRef() { m_nRefs.fetch_add(1, std::memory_order_relaxed); }
  // Whoever brings the count to 0 deletes the object, on whatever thread.
  void Release() {
    if (m_nRefs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  int32_t RefCount() const { return m_nRefs.load(std::memory_order_relaxed); }

 private:
  std::atomic<int32_t> m_nRefs{1};  // the constructing code owns the first reference
};

// Holds one reference. Adopt() takes over a reference the caller already owns; the constructor
// and Reset() take a new one.
template <typename T>
class CRefHolder {
 public:
  CRefHolder() = default;
  explicit CRefHolder(T* object) : m_p(object) {
    if (m_p) m_p->AddRef();
  }
  static CRefHolder Adopt(T* object) {
    CRefHolder h;
    h.m_p = object;
    return h;
  }
  CRefHolder(CRefHolder&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
  CRefHolder& operator=(CRefHolder&& other) noexcept {
    if (this != &other) {
      Reset();
      m_p = std::exchange(other.m_p, nullptr);
    }
    return *this;
  }
  CRefHolder(const CRefHolder&) = delete;
  CRefHolder& operator=(const CRefHolder&) = delete;
  ~CRefHolder() { Reset(); }

  void Reset(T* object = nullptr) {
    if (object) object->AddRef();
    T* old = std::exchange(m_p, object);
    if (old) old->Release();
  }
  T* Detach() { return std::exchange(m_p, nullptr); }
  T* Get() const { return m_p; }
  T* operator->() const { return m_p; }
  T& operator*() const { return *m_p; }
  explicit operator bool() const { return m_p != nullptr; }

 private:
  T* m_p = nullptr;
};
