// The queue as TakeNextItem must see it, rebuilt without its cursor: the plain scan from the
// head that every take is checked against, and small helpers that build queues from tokens.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/session.h"
#include "core_fakes.h"

namespace core_test {

struct Choice {
  CDownloadItem* item;
  bool pendingAfter;
};

// The designed algorithm: walk from the head to the first waiting entry; with priorities in use
// walk on, and a later waiting entry of strictly higher priority becomes the choice; then clear
// PriorityPending unless the choice has "Download now" priority.
inline Choice ReferenceTake(CSession& s) {
  CSession::Guard queue(s.m_csQueue);
  bool pending = s.m_settings.PriorityPending;
  size_t i = 0;
  while (i < s.m_queue.size() && s.m_queue[i]->m_nState != ItemWaiting) ++i;
  if (i == s.m_queue.size()) return {nullptr, pending};
  CDownloadItem* choice = s.m_queue[i];
  if (s.m_settings.UsePriorityFilter || pending) {
    for (size_t j = i + 1; j < s.m_queue.size(); ++j) {
      CDownloadItem* e = s.m_queue[j];
      if (e->m_nState == ItemWaiting && e->m_nPriority > choice->m_nPriority) choice = e;
    }
    if (choice->m_nPriority < PriorityDownloadNow) pending = false;
  }
  return {choice, pending};
}

inline std::string Name(const CDownloadItem* e) { return e ? e->m_strUrl : "-"; }

// Takes once and checks the result and PriorityPending against the reference.
inline ::testing::AssertionResult TakeMatches(CSession& s, CDownloadItem** taken = nullptr) {
  const Choice expected = ReferenceTake(s);
  CDownloadItem* actual = s.TakeNextItem().Get();
  if (taken) *taken = actual;
  if (actual != expected.item) {
    return ::testing::AssertionFailure()
           << "took " << Name(actual) << ", the scan from the head gives " << Name(expected.item);
  }
  if (s.m_settings.PriorityPending != expected.pendingAfter) {
    return ::testing::AssertionFailure() << "PriorityPending is " << s.m_settings.PriorityPending
                                         << ", expected " << expected.pendingAfter;
  }
  return ::testing::AssertionSuccess();
}

inline size_t IndexOf(CSession& s, const std::string& url) {
  CSession::Guard queue(s.m_csQueue);
  for (size_t k = 0; k < s.m_queue.size(); ++k)
    if (s.m_queue[k]->m_strUrl == url) return k;
  ADD_FAILURE() << "no entry " << url;
  return 0;
}

inline ItemState StateOf(char c) {
  switch (c) {
    case 'W':
      return ItemWaiting;
    case 'C':
      return ItemConnecting;
    case 'R':
      return ItemReceiving;
    case 'D':
      return ItemDone;
    case 'F':
      return ItemFailed;
    case 'S':
      return ItemSkipped;
    case 'N':
      return ItemNameClash;
    case 'B':
      return ItemBroken;
  }
  ADD_FAILURE() << "bad state " << c;
  return ItemWaiting;
}

// Puts an entry into a state the way its owner would: leaving "waiting" is the worker's doing
// (no lock); coming back to it happens under m_csQueue and is announced to the queue.
inline void SetState(CSession& s, size_t index, ItemState state) {
  CSession::Guard queue(s.m_csQueue);
  s.m_queue[index]->m_nState = state;
  if (state == ItemWaiting) s.NoteItemWaiting(index);
}

// An entry token: state letter, then optionally ':' priority and '#' tries ("W:20", "B#3").
inline CDownloadItem* AddToken(CSession& s, const std::string& token, int label) {
  CDownloadItem* e = AddEntry(s, "e" + std::to_string(label), StateOf(token[0]));
  const size_t colon = token.find(':');
  if (colon != std::string::npos) e->m_nPriority = std::stoi(token.substr(colon + 1));
  const size_t hash = token.find('#');
  if (hash != std::string::npos)
    e->m_nTries = static_cast<int16_t>(std::stoi(token.substr(hash + 1)));
  return e;
}

}  // namespace core_test
