// The checks around a transfer: the first block of a body (empty bodies, error pages and programs
// served for images, animated banner GIFs) and the finished body (stop request, size limits).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/outcome.h"
#include "core/session.h"

class CDownloadItem;

// Every body shorter than this is taken for an empty answer.
inline constexpr size_t kMinBodyBytes = 8;
// How much of the first block is sniffed.
inline constexpr size_t kSniffBytes = 2000;

// The first block of the body, when it holds at least one byte. name is the object of the
// entry's URL, or the value of a "Location:" line of the response. Passes, or gives the outcome
// that ends the entry (skipped as empty, no image or a banner). The caller holds the session's
// m_csSession.
StepResult CheckChunk(const CDownloadItem& item, const CSession& session, const std::string& name,
                      const char* block, size_t count) REQUIRES(session.m_csSession);

// The finished body of total bytes. Passes when it is acceptable, or gives the outcome that
// ends the entry. The caller holds the session's m_csSession.
StepResult CheckReceived(const CDownloadItem& item, const CSession& session, uint64_t total)
    REQUIRES(session.m_csSession);
