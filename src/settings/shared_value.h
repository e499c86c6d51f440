// Fields that one thread writes while others read them: numbers as relaxed atomics, texts
// behind a leaf lock of their own. Both copy like plain values, so records holding them can be
// copied field by field. A leaf lock is taken last and nothing else is taken while it is held.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

template <typename T>
class AtomicField {
 public:
  AtomicField(T value = T{}) : m_value(value) {}  // NOLINT: implicit by design
  AtomicField(const AtomicField& other) : m_value(other.Get()) {}
  AtomicField& operator=(const AtomicField& other) {
    Set(other.Get());
    return *this;
  }
  AtomicField& operator=(T value) {
    Set(value);
    return *this;
  }
  operator T() const { return Get(); }  // NOLINT
  T Get() const { return m_value.load(std::memory_order_relaxed); }
  void Set(T value) { m_value.store(value, std::memory_order_relaxed); }
  T Add(T delta) { return m_value.fetch_add(delta, std::memory_order_relaxed) + delta; }

 private:
  std::atomic<T> m_value;
};

class GuardedString {
 public:
  GuardedString(std::string value = {}) : m_value(std::move(value)) {}  // NOLINT
  GuardedString(const char* value) : m_value(value) {}                  // NOLINT
  GuardedString(const GuardedString& other) : m_value(other.Get()) {}
  GuardedString& operator=(const GuardedString& other) {
    if (this != &other) Set(other.Get());
    return *this;
  }
  GuardedString& operator=(std::string value) {
    Set(std::move(value));
    return *this;
  }
  GuardedString& operator=(const char* value) {
    Set(value);
    return *this;
  }
  operator std::string() const { return Get(); }  // NOLINT
  std::string Get() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_value;
  }
  void Set(std::string value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_value = std::move(value);
  }
  bool operator==(const std::string& other) const { return Get() == other; }

 private:
  mutable std::mutex m_mutex;
  std::string m_value;
};

// A list that readers take as an immutable snapshot while a writer appends: an append swaps in
// a new list under the leaf lock; a reader's snapshot stays valid and unchanged.
class SharedStringList {
 public:
  using Snapshot = std::shared_ptr<const std::vector<std::string>>;
  SharedStringList() : m_list(std::make_shared<const std::vector<std::string>>()) {}
  SharedStringList(const SharedStringList& other) : m_list(other.Get()) {}
  SharedStringList& operator=(const SharedStringList& other) {
    if (this != &other) {
      Snapshot list = other.Get();
      std::lock_guard<std::mutex> lock(m_mutex);
      m_list = std::move(list);
    }
    return *this;
  }
  Snapshot Get() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_list;
  }
  void Append(const std::vector<std::string>& items) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto grown = std::make_shared<std::vector<std::string>>(*m_list);
    grown->insert(grown->end(), items.begin(), items.end());
    m_list = std::move(grown);
  }
  void Append(std::string item) { Append(std::vector<std::string>{std::move(item)}); }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_list = std::make_shared<const std::vector<std::string>>();
  }
  size_t Size() const { return Get()->size(); }

 private:
  mutable std::mutex m_mutex;
  Snapshot m_list;
};
