// The body of a session's worker thread: it runs the session from its start to its end, entry by
// entry through the item pipeline, retrying broken entries while they have tries left.
#pragma once

#include <cstdint>
#include <string>

#include "core/item_pipeline.h"

class CSession;
struct GlobalSettings;

// Runs the session on the calling thread until its work is done or a stop request is honoured,
// and always leaves it SessionClosed. Returns 0 after a run and 1, touching nothing, when the
// pointer is not a live session. Nothing thrown inside escapes.
int SessionThreadProc(CSession* session, ItemPipeline& pipeline);

// The proxy text of a named proxy: "http://host:port".
std::string FormatProxyText(const std::string& host, int32_t port);

// The options a worker opens its internet session with: the agent name, the proxy when UseProxy
// is set (otherwise none, even when a host is filled in) and the session id as context.
WorkerOptions MakeWorkerOptions(const GlobalSettings* global, int32_t sessionId);
