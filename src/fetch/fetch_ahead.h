// The transfers a worker started ahead of their entries' turn: only the network transfer runs
// ahead; the entry itself goes through the pipeline when its turn comes, which takes the transfer
// over with what arrived meanwhile.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/transfer.h"

class CDownloadItem;
class CSession;
class HostPacer;
class HttpSession;

// The request an entry's turn sends: the URL as asked for, the login that goes with it and the
// compatibility mode's header block.
struct EntryRequest {
  std::string url;
  std::string user;
  std::string password;
  std::string headers;
  bool operator==(const EntryRequest&) const = default;
};

class AheadTransfers {
 public:
  AheadTransfers() = default;
  AheadTransfers(const AheadTransfers&) = delete;
  AheadTransfers& operator=(const AheadTransfers&) = delete;
  ~AheadTransfers();

  // Starts the entry's transfer when, as things stand, its turn would send this request: it
  // passes the pre-fetch filters, its name passes the clash test, and no entry in uncommitted
  // (those taken before it and not yet done) maps to the same name. Nothing of the entry changes
  // but its m_pFile, published so that it can be aborted; nothing is logged. True when started.
  // Given a pacer, the transfer starts only when its server's turn has come (it is taken then).
  bool Start(CDownloadItem& item, CSession& session, HttpSession& http, HostPacer* pacer,
             const std::vector<CDownloadItem*>& uncommitted);

  // The transfer started for the entry, when it was started for this very request; hopCheck
  // then judges its redirections. Null when there is none, or it was for another request (it is
  // dropped then).
  std::unique_ptr<Transfer> Adopt(CDownloadItem& item, CSession& session,
                                  const EntryRequest& request, HopCheck hopCheck);

  // Forgets the entry: a transfer of its that was not taken over is withdrawn and closed.
  void Drop(CDownloadItem& item, CSession& session);

  // Entries holding a started transfer.
  size_t Size() const { return m_entries.size(); }

 private:
  struct Started {
    EntryRequest request;
    std::shared_ptr<HopCheck> hop;  // set when the turn takes the transfer over
    std::unique_ptr<Transfer> transfer;
  };
  void Close(CDownloadItem& item, CSession& session, Started& started);

  std::unordered_map<const CDownloadItem*, Started> m_entries;
  // The name each taken entry maps to, for the same-name rule.
  std::unordered_map<const CDownloadItem*, std::string> m_names;
};
