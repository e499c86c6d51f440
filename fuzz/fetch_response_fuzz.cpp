// fuzz-links: fetch
// The response handling of the fetch with the fuzzer as the server, played through the transfer
// seam: every entry ends with exactly one outcome (one final state, one log record naming it),
// a body that arrives whole is kept byte for byte, the buffer is never sized beyond the body
// limit whatever length the server announces, and the "\nLocation:" rule stays in bounds.
//
// Input: one byte of flags (bit 0 compatibility mode, 1 the entry is a file, 2 the size filter
// on, 3 the request cannot be sent, 4 the body ends in a read failure, 5-7 seed of the read
// sizes); a status line "NNN" up to '\n'; the announced length in decimal ("-" for none) up to
// '\n'; header lines up to an empty line; the rest is the body.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/download_item.h"
#include "core/ref_counted.h"
#include "core/session.h"
#include "core/states.h"
#include "fetch/fetch.h"
#include "fuzz_check.h"
#include "platform/transfer.h"

namespace {

constexpr uint64_t kBodyLimit = 64 * 1024;

class ScriptedTransfer final : public Transfer {
 public:
  ScriptedTransfer(bool sends, int32_t status, std::string headers, int64_t length,
                   std::string body, bool failsAtEnd, unsigned seed)
      : m_sends(sends),
        m_status(status),
        m_headers(std::move(headers)),
        m_length(length),
        m_body(std::move(body)),
        m_failsAtEnd(failsAtEnd),
        m_seed(seed) {}

  void AddRequestHeaders(std::string_view) override {}
  bool SendRequest() override { return m_sends; }
  int32_t StatusCode() const override { return m_status; }
  const std::string& RawHeaders() const override { return m_headers; }
  int64_t ContentLength() const override { return m_length; }
  int64_t Read(char* buffer, size_t count) override {
    ++m_reads;
    if (m_at == m_body.size()) return m_failsAtEnd ? -1 : 0;
    // Read sizes from 1 to count, varied by the seed, as a network hands them out.
    m_seed = m_seed * 1103515245u + 12345u;
    const size_t n = std::min({count, m_body.size() - m_at, size_t{1} + (m_seed >> 16) % count});
    std::copy_n(m_body.data() + m_at, n, buffer);
    m_at += n;
    return static_cast<int64_t>(n);
  }
  void Close() override {}
  bool Abort() override { return false; }
  TransferError Error() const override { return TransferError::Network; }
  const std::string& ErrorText() const override { return m_empty; }

  bool Exhausted() const { return m_at == m_body.size(); }

 private:
  bool m_sends;
  int32_t m_status;
  std::string m_headers;
  int64_t m_length;
  std::string m_body;
  bool m_failsAtEnd;
  unsigned m_seed;
  size_t m_at = 0;
  size_t m_reads = 0;
  std::string m_empty;
};

int64_t ParseLength(std::string_view text) {
  if (text.empty() || text.front() == '-') return -1;
  // Saturates far above any limit, as a header parser that reads into 64 bits would.
  constexpr int64_t kCap = int64_t{1} << 62;
  int64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    n = n > (kCap - 9) / 10 ? kCap : n * 10 + (c - '0');
  }
  return n;
}

bool IsFinal(ItemState state) {
  return state == ItemDone || state == ItemFailed || state == ItemSkipped || state == ItemBroken ||
         state == ItemNameClash;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  std::string_view input = fuzz::AsView(data + 1, size - 1);
  const std::string_view statusText = fuzz::TakeLine(input);
  int32_t status = 0;
  for (char c : statusText.substr(0, 3)) {
    if (c >= '0' && c <= '9') status = status * 10 + (c - '0');
  }
  const int64_t length = ParseLength(fuzz::TakeLine(input));
  std::string headers = "HTTP/1.1 " + std::to_string(status) + " X\r\n";
  for (;;) {
    const std::string_view line = fuzz::TakeLine(input);
    if (line.empty()) break;
    headers.append(line);
    headers += "\r\n";
  }
  headers += "\r\n";
  const std::string served(input);

  GlobalSettings globals;
  globals.CompatibilityMode = (flags & 1) != 0;
  SessionSettings settings;
  settings.UseFileSizeFilter = (flags & 4) != 0;
  CRefHolder<CSession> session = CRefHolder<CSession>::Adopt(new CSession());
  session->CopySettings(SessionHtmlScan, settings, &globals);
  const std::string url = "http://127.0.0.1/dir/entry.jpg";
  CDownloadItem item;
  if (!item.Init(*session, url, std::string(), (flags & 2) != 0, 1)) return 0;

  ScriptedTransfer transfer((flags & 8) == 0, status, headers, length, served, (flags & 16) != 0,
                            flags >> 5);
  std::string body;
  FetchLimits limits;
  limits.maxBodyBytes = kBodyLimit;
  const StepResult received = ReceiveResponse(item, *session, transfer, "/dir/entry.jpg",
                                              globals.CompatibilityMode, body, limits);
  const bool ok = received.Passed();
  // The fetch hands the outcome back and logs nothing itself; the pipeline applies it.
  FUZZ_CHECK(session->LogSnapshot().empty(), "logged", session->LogSnapshot().size(), "status",
             status);
  if (!ok) item.SetOutcome(*session, received.outcome());

  const ItemState state = item.m_nState;
  FUZZ_CHECK(IsFinal(state), "state", ToInt(state), "status", status);
  FUZZ_CHECK(ok == (state == ItemDone), "ok", ok, "state", ToInt(state));
  size_t records = 0;
  for (const LogRecord& record : session->LogSnapshot()) records += record.argument == url ? 1 : 0;
  // A failure has exactly one outcome; a success none yet: the pipeline logs it once the file
  // stands under its name.
  FUZZ_CHECK(records == (ok ? 0u : 1u), "records", records, "state", ToInt(state), "status",
             status);
  // The buffer is sized by what arrived, or by an announced length within the limit, never more
  // (the library may round a reservation up to twice the size asked for).
  FUZZ_CHECK(body.capacity() <= 2 * kBodyLimit + 64, "capacity", body.capacity(), "length", length);
  if (ok) {
    FUZZ_CHECK(transfer.Exhausted() && body == served, "kept", body.size(), "served",
               served.size());
  }
  return 0;
}
