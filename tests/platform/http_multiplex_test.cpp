// Several transfers of one session to a server that speaks HTTP/2 over TLS: they share one
// multiplexed connection. The server is a private nginx with a certificate made for the test.
#include <arpa/inet.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/http_session.h"
#include "support/sandbox.h"

namespace {

bool Found(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// A port nothing listens on right now.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

// nginx on 127.0.0.1 with TLS and HTTP/2, serving the sandbox's "site" folder, logging each
// request's connection number.
class Nginx {
 public:
  explicit Nginx(Sandbox& box) : m_box(box) {}
  ~Nginx() {
    const std::string pid = Sandbox::Read(m_box.Path() / "nginx.pid");
    if (!pid.empty()) ::kill(std::atoi(pid.c_str()), SIGQUIT);
  }

  bool Start(std::string& why) {
    const std::string dir = m_box.Str();
    const std::string make =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
        dir + "/key.pem' -out '" + dir + "/cert.pem' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) {
      why = "openssl could not make a certificate";
      return false;
    }
    m_port = FreePort();
    const passwd* user = ::getpwuid(::getuid());
    const group* grp = ::getgrgid(::getgid());
    std::ofstream conf(dir + "/nginx.conf");
    conf << "user " << (user ? user->pw_name : "root") << " " << (grp ? grp->gr_name : "root")
         << ";\nworker_processes 1;\npid " << dir << "/nginx.pid;\nerror_log " << dir
         << "/error.log warn;\nevents { worker_connections 64; }\nhttp {\n"
         << "  log_format conn '$connection $request_uri $server_protocol';\n"
         << "  access_log " << dir << "/access.log conn;\n"
         << "  client_body_temp_path " << dir << "/body; proxy_temp_path " << dir << "/proxy;\n"
         << "  fastcgi_temp_path " << dir << "/fcgi; uwsgi_temp_path " << dir << "/uwsgi;\n"
         << "  scgi_temp_path " << dir << "/scgi;\n"
         << "  server { listen 127.0.0.1:" << m_port << " ssl http2; root " << dir << "/site;\n"
         << "    ssl_certificate " << dir << "/cert.pem; ssl_certificate_key " << dir
         << "/key.pem; }\n}\n";
    conf.close();
    const std::string run =
        "nginx -p '" + dir + "' -c '" + dir + "/nginx.conf' -e '" + dir + "/error.log'";
    if (std::system(run.c_str()) != 0) {
      why = "nginx did not start: " + Sandbox::Read(m_box.Path() / "error.log");
      return false;
    }
    if (!WaitFor([&] { return !Sandbox::Read(m_box.Path() / "nginx.pid").empty(); })) {
      why = "nginx wrote no pid";
      return false;
    }
    return true;
  }

  std::string Url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(m_port) + path;
  }
  std::string CertFile() const { return m_box.Str() + "/cert.pem"; }
  // The access log's lines: "connection uri protocol".
  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    std::istringstream in(Sandbox::Read(m_box.Path() / "access.log"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  Sandbox& m_box;
  int m_port = 0;
};

TEST(HttpMultiplexTest, EightTransfersToOneHttp2HostShareOneConnection) {
  if (!Found("nginx") || !Found("openssl")) GTEST_SKIP() << "nginx or openssl is not installed";
  Sandbox box;
  constexpr int kTransfers = 8;
  for (int i = 0; i < kTransfers; ++i) {
    box.Write("site/p" + std::to_string(i) + ".jpg", std::string(50000 + 1000 * i, 'x'));
  }
  Nginx nginx(box);
  std::string why;
  ASSERT_TRUE(nginx.Start(why)) << why;

  HttpSessionOptions options;
  options.maxTransfers = kTransfers;
  options.caFile = nginx.CertFile();
  HttpSession session(options);
  std::vector<std::unique_ptr<Transfer>> transfers;
  for (int i = 0; i < kTransfers; ++i) {
    transfers.push_back(session.OpenRequest(nginx.Url("/p" + std::to_string(i) + ".jpg")));
    ASSERT_TRUE(transfers.back());
    ASSERT_TRUE(transfers.back()->Start()) << transfers.back()->ErrorText();
  }
  // Read in turn, oldest first, as the worker does.
  for (int i = 0; i < kTransfers; ++i) {
    Transfer& transfer = *transfers[static_cast<size_t>(i)];
    ASSERT_TRUE(transfer.SendRequest()) << transfer.ErrorText();
    EXPECT_EQ(transfer.StatusCode(), 200);
    EXPECT_EQ(transfer.RawHeaders().rfind("HTTP/2 200", 0), 0u) << transfer.RawHeaders();
    size_t total = 0;
    char block[4096];
    for (int64_t n; (n = transfer.Read(block, sizeof block)) > 0;) total += static_cast<size_t>(n);
    EXPECT_EQ(total, static_cast<size_t>(50000 + 1000 * i));
    transfer.Close();
  }
  transfers.clear();

  // nginx writes a request's line when it ends; all have ended once their bodies were read.
  ASSERT_TRUE(WaitFor([&] { return nginx.Log().size() == static_cast<size_t>(kTransfers); }));
  std::set<std::string> connections;
  for (const std::string& line : nginx.Log()) {
    connections.insert(line.substr(0, line.find(' ')));
    EXPECT_NE(line.find("HTTP/2.0"), std::string::npos) << line;
  }
  EXPECT_EQ(connections.size(), 1u);
}

}  // namespace
