// The fault matrix: hostile servers, failing networks and a failing disk, one row each. Every row
// runs a whole session of two entries, the faulty one and then a good one, through the HTTP
// pipeline, and checks the faulty entry's outcome and log lines, that the session went on and
// downloaded the good entry, and that nothing else on disk changed: no half-written file under a
// final name, no temporary file left, an earlier download of the faulty entry kept.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/download_item.h"
#include "core/ref_counted.h"
#include "core/session.h"
#include "core/session_thread.h"
#include "fetch/http_pipeline.h"
#include "fetch_fixture.h"
#include "links/local_path.h"
#include "platform/paths.h"
#include "settings/messages.h"
#include "support/raw_responder.h"
#include "support/sandbox.h"
#include "support/session_builder.h"
#include "support/socket_compat.h"
#include "support/test_server.h"

namespace fetch_test {

using namespace std::chrono_literals;

// Time-outs of every matrix session: a server that says nothing ends its entry after a second.
inline HttpTimeouts MatrixTimeouts() {
  HttpTimeouts timeouts;
  timeouts.connect = 1s;
  timeouts.send = 1s;
  timeouts.receive = 1s;
  return timeouts;
}

// What a row needs beyond the loopback interface: a mount namespace of its own, for a tiny
// tmpfs as the download folder or for trusting the test certificate authority.
enum class Needs { Nothing, SmallDisk, TrustedAuthority };

// Size of the tmpfs of the disk-full row.
inline constexpr const char* kSmallDiskOptions = "size=64k";

// Runs a shell command; its output goes to log. True when it exited with 0.
inline bool Shell(const std::string& command, const std::filesystem::path& log) {
  const std::string line = command + " >>'" + log.string() + "' 2>&1";
  return std::system(line.c_str()) == 0;
}

// Certificates made with openssl at test time: an authority, three server certificates it
// signed (for 127.0.0.1; for another name; expired) and a self-signed one, all on one key.
struct Certificates {
  std::filesystem::path authority;
  std::filesystem::path key;
  std::filesystem::path valid;
  std::filesystem::path wrongName;
  std::filesystem::path expired;
  std::filesystem::path selfSigned;

  // Throws with openssl's output when a step fails.
  static Certificates Make(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    const std::filesystem::path log = folder / "openssl.log";
    auto at = [&](const char* name) { return folder / name; };
    auto q = [](const std::filesystem::path& p) { return "'" + p.string() + "'"; };
    Certificates c{at("authority.pem"),  at("server.key"),  at("valid.pem"),
                   at("wrong-name.pem"), at("expired.pem"), at("self-signed.pem")};
    std::ofstream(at("ip.ext")) << "subjectAltName=IP:127.0.0.1\n";
    std::ofstream(at("name.ext")) << "subjectAltName=DNS:elsewhere.invalid\n";
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    auto sign = [&](const std::filesystem::path& out, const char* ext, const char* days,
                    int serial) {
      return "openssl x509 -req -in " + q(at("server.csr")) + " -CA " + q(c.authority) +
             " -CAkey " + q(at("authority.key")) + " -set_serial " + std::to_string(serial) +
             " -days " + days + " -extfile " + q(at(ext)) + " -out " + q(out);
    };
    const std::string steps[] = {
        "openssl req -x509" + ec + " -keyout " + q(at("authority.key")) + " -out " +
            q(c.authority) + " -days 30 -subj '/CN=Netgarner test authority'",
        "openssl req -new" + ec + " -keyout " + q(c.key) + " -out " + q(at("server.csr")) +
            " -subj /CN=127.0.0.1",
        sign(c.valid, "ip.ext", "30", 2),
        sign(c.wrongName, "name.ext", "30", 3),
        // Valid until a day before it was made.
        sign(c.expired, "ip.ext", "-1", 4),
        "openssl req -x509 -key " + q(c.key) + " -out " + q(c.selfSigned) +
            " -days 30 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1",
    };
    for (const std::string& step : steps) {
      if (!Shell(step, log)) {
        throw std::runtime_error("openssl failed: " + step + "\n" + Sandbox::Read(log));
      }
    }
    return c;
  }
};

// An HTTPS server on 127.0.0.1 with one certificate, answering every GET with one body. It
// closes each connection after its answer, so stopping it never waits on an idle one.
class TlsServer {
 public:
  TlsServer(const std::filesystem::path& certificate, const std::filesystem::path& key,
            std::string body)
      : m_server(certificate.c_str(), key.c_str()) {
    if (!m_server.is_valid()) throw std::runtime_error("the TLS server has no certificate");
    m_server.set_keep_alive_max_count(1);
    m_server.Get(".*", [body = std::move(body)](const httplib::Request&, httplib::Response& res) {
      res.set_content(body, "image/jpeg");
    });
    m_port = m_server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0) throw std::runtime_error("the TLS server could not listen");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    while (!m_server.is_running()) std::this_thread::sleep_for(1ms);
  }
  ~TlsServer() {
    m_server.stop();
    m_thread.join();
  }
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  std::string Url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(m_port) + path;
  }

 private:
  httplib::SSLServer m_server;
  int m_port = 0;
  std::thread m_thread;
};

// A port on 127.0.0.1 that refuses connections: bound, so no one else takes it, but not
// listening.
class RefusingPort {
 public:
  RefusingPort() {
    m_fd = test_socket::NewSocket(false);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_fd < 0 ||
        ::bind(test_socket::Handle(m_fd), reinterpret_cast<sockaddr*>(&address), sizeof address) !=
            0 ||
        ::getsockname(test_socket::Handle(m_fd), reinterpret_cast<sockaddr*>(&address), &length) !=
            0) {
      throw std::runtime_error("no port to refuse on");
    }
    m_port = ntohs(address.sin_port);
  }
  ~RefusingPort() { test_socket::Close(m_fd); }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
  }

 private:
  int m_fd = -1;
  uint16_t m_port = 0;
};

inline uint32_t Crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A gzip stream of the payload in stored deflate blocks: valid for any gzip decoder, and
// different from the payload, so a client that decoded it would store other bytes.
inline std::string Gzip(const std::string& payload) {
  std::string out("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\xFF", 10);
  auto le = [&out](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  size_t at = 0;
  do {
    const size_t n = std::min<size_t>(65535, payload.size() - at);
    out += static_cast<char>(at + n == payload.size() ? 1 : 0);  // BFINAL, stored
    le(static_cast<uint32_t>(n), 2);
    le(static_cast<uint32_t>(~n & 0xFFFF), 2);
    out.append(payload, at, n);
    at += n;
  } while (at < payload.size());
  le(Crc32(payload), 4);
  le(static_cast<uint32_t>(payload.size()), 4);
  return out;
}

// Everything one row's session talks to: the row's test server, whatever servers the row adds,
// and the certificates, made on first use.
class FaultWorld {
 public:
  explicit FaultWorld(std::filesystem::path root)
      : m_root(std::move(root)), m_server(TestServer::Options{.threads = 4}) {}

  TestServer& Server() { return m_server; }

  const Certificates& Certs() {
    if (!m_certs) m_certs = Certificates::Make(m_root / "certs");
    return *m_certs;
  }

  // Keeps an object (a server of the row's) alive as long as the world.
  template <class T, class... Args>
  T& Own(Args&&... args) {
    auto owned = std::make_shared<T>(std::forward<Args>(args)...);
    T& object = *owned;
    m_owned.push_back(std::move(owned));
    return object;
  }

 private:
  std::filesystem::path m_root;
  TestServer m_server;
  std::optional<Certificates> m_certs;
  std::vector<std::shared_ptr<void>> m_owned;
};

// The faulty entry: its URL, and for a row that ends ItemDone the bytes it must be stored with.
struct Fault {
  std::string url;
  std::optional<std::string> stored{};
};

struct Logged {
  int32_t kind;
  int32_t id;
};

struct FaultRow {
  const char* name;
  // Programs the world for the faulty entry.
  std::function<Fault(FaultWorld&)> serve;
  ItemState state;          // the faulty entry's end state
  std::vector<Logged> log;  // the log lines about it, in order
  Needs needs = Needs::Nothing;
  std::function<void(SessionSettings&)> configure = nullptr;
  // Puts something in the way of the faulty entry's file, given its final path. Rows without it
  // find an earlier download of the faulty entry there, which must survive a failure.
  std::function<void(const std::filesystem::path&)> obstruct = nullptr;
  // The good entry comes over HTTPS with a certificate of the trusted test authority.
  bool goodOverTls = false;
};

inline void PrintTo(const FaultRow& row, std::ostream* os) { *os << row.name; }

// A reason record (IDS_REASON) stands for one with any text that is not empty.
inline const std::vector<Logged> kFailedDownload{{LogError, IDS_DOWNLOAD_FAILED},
                                                 {LogError, IDS_REASON}};
inline const std::vector<Logged> kDownloaded{{LogInfo, IDS_FILE_DOWNLOADED}};
// The body arrived whole; its file could not be written, so it was never a download. The reason
// names the path and the system's error.
inline const std::vector<Logged> kWriteFailed{{LogError, IDS_WRITE_FAILED}, {LogError, IDS_REASON}};

// A route on the row's server; returns the URL.
inline std::string Serve(FaultWorld& world, const std::string& path, Reply reply) {
  world.Server().Route(path, std::move(reply));
  return world.Server().Url(path);
}

inline const std::vector<FaultRow>& FaultRows() {
  static const std::vector<FaultRow> rows{
      {"ServerClosesMidBody",
       [](FaultWorld& w) {
         return Fault{Serve(w, "/fault.jpg", Reply{.body = ImageBytes(20000), .dropAfter = 8000})};
       },
       ItemFailed, kFailedDownload},
      {"ConnectionReset",
       [](FaultWorld& w) {
         auto& raw = w.Own<RawResponder>(std::vector<RawStep>{
             RawStep::Send("HTTP/1.1 200 OK\r\nContent-Length: 20000\r\n\r\n" + ImageBytes(8000)),
             RawStep::Reset()});
         return Fault{raw.Url("/fault.jpg")};
       },
       ItemFailed, kFailedDownload},
      {"BadChunkedEncoding",
       [](FaultWorld& w) {
         auto& raw = w.Own<RawResponder>(std::vector<RawStep>{
             RawStep::Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                           "800\r\n" +
                           ImageBytes(2048) + "\r\nnot a size\r\n" + ImageBytes(100)),
             RawStep::Close()});
         return Fault{raw.Url("/fault.jpg")};
       },
       ItemFailed, kFailedDownload},
      {"AnnouncesMoreThanItSends",
       [](FaultWorld& w) {
         return Fault{
             Serve(w, "/fault.jpg", Reply{.body = ImageBytes(8000), .contentLength = 20000})};
       },
       ItemFailed, kFailedDownload},
      // The announced length is the body: what comes after it belongs to no answer and is
      // dropped with the connection, never read as the next entry's answer.
      {"AnnouncesFewerThanItSends",
       [](FaultWorld& w) {
         const std::string body = ImageBytes(20000);
         return Fault{Serve(w, "/fault.jpg", Reply{.body = body, .contentLength = 8000}),
                      body.substr(0, 8000)};
       },
       ItemDone, kDownloaded},
      {"NeverAnswers",
       [](FaultWorld& w) {
         return Fault{Serve(w, "/fault.jpg", Reply{.body = ImageBytes(20000), .stallHead = true})};
       },
       ItemFailed, kFailedDownload},
      // Silence ends a transfer, slowness alone does not: 20 bytes one at a time, 150 ms apart,
      // take about three times the matrix's one-second receive time-out, with no silence as long
      // (and end long before the low-speed limit's 40 s).
      {"TricklesTwentyBytes",
       [](FaultWorld& w) {
         const std::string body = ImageBytes(20);
         return Fault{
             Serve(w, "/fault.jpg", Reply{.body = body, .paceBytes = 1, .paceDelay = 150ms}), body};
       },
       ItemDone, kDownloaded},
      {"GzipBodyStoredAsSent",
       [](FaultWorld& w) {
         const std::string gzip = Gzip(ImageBytes(1 << 20));
         return Fault{Serve(w, "/fault.gz",
                            Reply{200,
                                  {{"Content-Encoding", "gzip"},
                                   {"Content-Type", "application/octet-stream"}},
                                  gzip}),
                      gzip};
       },
       ItemDone, kDownloaded},
      {"RedirectLoop",
       [](FaultWorld& w) {
         w.Server().Route("/loop.jpg", Reply::Redirect(w.Server().Url("/fault.jpg")));
         return Fault{Serve(w, "/fault.jpg", Reply::Redirect(w.Server().Url("/loop.jpg")))};
       },
       ItemFailed, kFailedDownload},
      {"RedirectToALocalFile",
       [](FaultWorld& w) {
         return Fault{Serve(w, "/fault.jpg", Reply::Redirect("file:///etc/passwd"))};
       },
       ItemFailed, kFailedDownload},
      {"RedirectToAnotherScheme",
       [](FaultWorld& w) {
         return Fault{
             Serve(w, "/fault.jpg", Reply::Redirect("ftp://127.0.0.1:{{port}}/fault.jpg"))};
       },
       ItemFailed, kFailedDownload},
      {"ConnectionRefused",
       [](FaultWorld& w) { return Fault{w.Own<RefusingPort>().Url("/fault.jpg")}; }, ItemFailed,
       kFailedDownload},
      {"HostDoesNotResolve",
       [](FaultWorld&) { return Fault{"http://no-such-host.invalid/fault.jpg"}; }, ItemFailed,
       kFailedDownload},
      {"TlsSelfSigned",
       [](FaultWorld& w) {
         const Certificates& c = w.Certs();
         return Fault{w.Own<TlsServer>(c.selfSigned, c.key, ImageBytes(20000)).Url("/fault.jpg")};
       },
       ItemFailed, kFailedDownload},
      // These two fail for their name and their date alone: the good entry of the same session
      // comes over HTTPS from the same authority.
      {.name = "TlsWrongName",
       .serve =
           [](FaultWorld& w) {
             const Certificates& c = w.Certs();
             return Fault{
                 w.Own<TlsServer>(c.wrongName, c.key, ImageBytes(20000)).Url("/fault.jpg")};
           },
       .state = ItemFailed,
       .log = kFailedDownload,
       .needs = Needs::TrustedAuthority,
       .goodOverTls = true},
      {.name = "TlsExpired",
       .serve =
           [](FaultWorld& w) {
             const Certificates& c = w.Certs();
             return Fault{w.Own<TlsServer>(c.expired, c.key, ImageBytes(20000)).Url("/fault.jpg")};
           },
       .state = ItemFailed,
       .log = kFailedDownload,
       .needs = Needs::TrustedAuthority,
       .goodOverTls = true},
      // The body is larger than the whole disk; once its temporary file is gone, the good entry
      // fits.
      {.name = "DiskFull",
       .serve =
           [](FaultWorld& w) {
             return Fault{Serve(w, "/fault.jpg", Reply{200, {}, ImageBytes(200000)})};
           },
       .state = ItemFailed,
       .log = kWriteFailed,
       .needs = Needs::SmallDisk},
      {.name = "FolderCannotBeCreated",
       .serve =
           [](FaultWorld& w) {
             return Fault{Serve(w, "/blocked/fault.jpg", Reply{200, {}, ImageBytes(20000)})};
           },
       .state = ItemFailed,
       .log = kWriteFailed,
       .configure = [](SessionSettings& s) { s.AppendSourcePath = true; },
       // A regular file where the folder must be: no one can make the folder, root neither.
       .obstruct =
           [](const std::filesystem::path& file) {
             std::filesystem::create_directories(file.parent_path().parent_path());
             std::ofstream(file.parent_path(), std::ios::binary) << "a file in the folder's place";
           }},
      // The body is written, then cannot take its name: a folder stands there.
      {.name = "FileCannotBeWritten",
       .serve =
           [](FaultWorld& w) {
             return Fault{Serve(w, "/fault.jpg", Reply{200, {}, ImageBytes(20000)})};
           },
       .state = ItemFailed,
       .log = kWriteFailed,
       .obstruct =
           [](const std::filesystem::path& file) {
             std::filesystem::create_directories(file);
             std::ofstream(file / "inside.txt", std::ios::binary) << "kept";
           }},
  };
  return rows;
}

// Every file and folder below root: relative path ('/'-separated, folders ending in '/') to
// contents.
inline std::map<std::string, std::string> DiskSnapshot(const std::filesystem::path& root) {
  std::map<std::string, std::string> disk;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string name = entry.path().lexically_relative(root).generic_string();
    if (entry.is_directory()) {
      disk[name + "/"] = "";
    } else {
      disk[name] = Sandbox::Read(entry.path());
    }
  }
  return disk;
}

// One row's session, from its set-up to the checks of its end.
class FaultRun {
 public:
  // root is all the row may change on disk; download, below it, is the session's folder.
  FaultRun(const FaultRow& row, std::filesystem::path root, std::filesystem::path download,
           GlobalSettings& global)
      : m_row(row),
        m_root(std::move(root)),
        m_download(std::move(download)),
        m_global(global),
        m_world(m_root),
        m_pipeline(MatrixTimeouts()) {}

  FaultWorld& World() { return m_world; }

  // Serves both entries, queues them and notes the disk as it is before the run.
  void Prepare() {
    std::filesystem::create_directories(m_download);
    m_fault = m_row.serve(m_world);
    m_goodBody = ImageBytes(3000);
    const std::string goodUrl =
        m_row.goodOverTls
            ? m_world.Own<TlsServer>(m_world.Certs().valid, m_world.Certs().key, m_goodBody)
                  .Url("/good.jpg")
            : Serve(m_world, "/good.jpg", Reply{200, {}, m_goodBody});

    m_session = support::SessionBuilder(SessionHtmlScan)
                    .With([&](SessionSettings& s) {
                      s.DownloadPath = m_download.string();
                      s.UseFileSizeFilter = false;
                      s.PreventOutsideURL = false;
                      s.PreventOutsideDomain = false;
                      s.DuplicateAction = DuplicateOverwrite;
                      if (m_row.configure) m_row.configure(s);
                    })
                    .Global(&m_global)
                    .Url(m_world.Server().Url("/index.html"))
                    .Build();
    m_faulty = Append(m_fault.url);
    m_good = Append(goodUrl);
    m_faultyPath = LocalPath(*m_faulty);
    m_goodPath = LocalPath(*m_good);

    std::filesystem::create_directories(m_download / "keep");
    std::ofstream(m_download / "keep" / "existing.jpg", std::ios::binary) << "kept as it was";
    if (m_row.obstruct) {
      m_row.obstruct(m_faultyPath);
    } else {
      std::filesystem::create_directories(m_faultyPath.parent_path());
      std::ofstream(m_faultyPath, std::ios::binary) << "an earlier download of the faulty entry";
    }
    m_before = DiskSnapshot(m_root);
  }

  // The session's worker, on the calling thread.
  void Run() { m_exitCode = SessionThreadProc(m_session.Get(), m_pipeline); }

  void Check() const {
    SCOPED_TRACE(m_row.name);
    EXPECT_EQ(m_exitCode, 0);
    EXPECT_EQ(m_session->m_nState.Get(), SessionClosed);
    EXPECT_EQ(m_faulty->m_nState.Get(), m_row.state);
    EXPECT_EQ(m_good->m_nState.Get(), ItemDone);

    std::vector<Line> expected{{LogInfo, IDS_SESSION_STARTED, ""}};
    for (const Logged& line : m_row.log) {
      expected.push_back({line.kind, line.id, line.id == IDS_REASON ? "" : m_fault.url});
    }
    expected.push_back({LogInfo, IDS_FILE_DOWNLOADED, m_good->m_strUrl});
    expected.push_back({LogInfo, IDS_SESSION_CLOSED, ""});
    std::vector<Line> log;
    for (const LogRecord& record : m_session->LogSnapshot()) {
      if (record.stringId == IDS_REASON) {
        EXPECT_FALSE(record.argument.empty()) << "a reason without text";
        log.push_back({record.kind, record.stringId, ""});
      } else {
        log.push_back({record.kind, record.stringId, record.argument});
      }
    }
    EXPECT_EQ(log, expected);

    // The disk as it was, with the good entry's file added and, where the faulty entry ended
    // ItemDone, its earlier download replaced by what the server sent.
    std::map<std::string, std::string> disk = m_before;
    const std::filesystem::path good = m_goodPath.lexically_relative(m_root);
    for (std::filesystem::path folder = good.parent_path(); !folder.empty();
         folder = folder.parent_path()) {
      disk.emplace(folder.generic_string() + "/", "");
    }
    disk[good.generic_string()] = m_goodBody;
    if (m_row.state == ItemDone) {
      ASSERT_TRUE(m_fault.stored.has_value());
      disk[m_faultyPath.lexically_relative(m_root).generic_string()] = *m_fault.stored;
    }
    const std::map<std::string, std::string> after = DiskSnapshot(m_root);
    EXPECT_EQ(after.size(), disk.size());
    for (const auto& [name, contents] : disk) {
      const auto found = after.find(name);
      if (found == after.end()) {
        ADD_FAILURE() << "missing on disk: " << name;
      } else if (found->second != contents) {
        ADD_FAILURE() << "changed on disk: " << name << " (" << found->second.size()
                      << " bytes, expected " << contents.size() << ")";
      }
    }
    for (const auto& [name, contents] : after) {
      if (!disk.count(name)) ADD_FAILURE() << "left on disk: " << name;
    }
  }

 private:
  CRefHolder<CDownloadItem> Append(const std::string& url) {
    auto* item = new CDownloadItem();
    item->Init(*m_session, url, m_session->m_strUrl.Get(), true, 2);
    m_session->AppendItem(item);
    return CRefHolder<CDownloadItem>(item);
  }

  std::filesystem::path LocalPath(const CDownloadItem& item) {
    std::string folder;
    std::string path;
    CSession::Guard lock(m_session->m_csSession);
    if (!MakeLocalPath(item, *m_session, folder, path)) {
      throw std::runtime_error("no local path for " + item.m_strUrl);
    }
    return ToNativePath(path);
  }

  const FaultRow& m_row;
  const std::filesystem::path m_root;
  const std::filesystem::path m_download;
  GlobalSettings& m_global;
  FaultWorld m_world;
  HttpItemPipeline m_pipeline;
  Fault m_fault;
  std::string m_goodBody;
  CRefHolder<CSession> m_session;
  CRefHolder<CDownloadItem> m_faulty;
  CRefHolder<CDownloadItem> m_good;
  std::filesystem::path m_faultyPath;
  std::filesystem::path m_goodPath;
  std::map<std::string, std::string> m_before;
  int m_exitCode = -1;
};

}  // namespace fetch_test
