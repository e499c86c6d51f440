// The queue view's two Ignore commands: they teach the banner recognition the file name or the
// server of selected entries, for every session, for the rest of the run.
#pragma once

#include <cstddef>
#include <vector>

class CSession;

// For each selected Files row (queue position) whose URL splits, appends to the application's
// BannerKeywords the URL's object, that is its path with the query (Ignore Filename), or its
// server name (Ignore Domain). The keyword is stored lower-cased, since the recognition looks for
// keywords in the lower-cased path; one already in the list is not added again. The keyword
// lists are loaded first, so the built-in and ini keywords are never crowded out. The session's
// entries taken ahead of their turn that the new keyword refuses have their transfers aborted.
// Takes m_csSession then m_csQueue. Returns the number of keywords added; nothing happens without
// the session's GlobalSettings.
size_t IgnoreFileNames(CSession& session, const std::vector<size_t>& rows);
size_t IgnoreServers(CSession& session, const std::vector<size_t>& rows);
