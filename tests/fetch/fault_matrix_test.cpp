// The fault matrix row by row, each session on the test's own thread; and the limits a hostile
// page or server must not get past: the login goes to the session's host alone, and no page
// makes the crawler read a local file. Rows that need a mount namespace (a tiny tmpfs as the
// disk, or the test authority trusted in place of the system's) run this same test again inside
// `unshare -rm`, and skip, saying why, where the machine allows none.
#include "fault_matrix.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

#include "crawl_fixture.h"

namespace fetch_test {
namespace {

// Set in the environment of the test run inside its own namespace, to the mount namespace it
// must not be in: its parent's.
constexpr const char* kChildVariable = "NG_FAULT_MATRIX_CHILD";
// Where libcurl finds the system's certificate authorities (its bundle file and its folder).
constexpr const char* kAuthorities = "/etc/ssl/certs";

// Undoes a mount of the test's namespace when it goes.
class Mounted {
 public:
  explicit Mounted(std::filesystem::path target) : m_target(std::move(target)) {}
  ~Mounted() { ::umount2(m_target.c_str(), MNT_DETACH); }
  Mounted(const Mounted&) = delete;
  Mounted& operator=(const Mounted&) = delete;

 private:
  std::filesystem::path m_target;
};

std::string MountNamespace() {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/ns/mnt", error).string();
}

class FaultMatrixTest : public SandboxedTest, public ::testing::WithParamInterface<size_t> {
 protected:
  // Runs this test again as a child in a user and mount namespace of its own, where it may
  // mount; its result is this test's.
  void RunInOwnNamespace() {
    if (std::system("unshare -rm true >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "needs a user and mount namespace of its own, and `unshare -rm` cannot "
                      "make one here (missing, or not permitted)";
    }
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string(info->test_suite_name()) + "." + info->name();
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    const std::filesystem::path log = m_sandbox.Path() / "namespace.log";
    const bool ok =
        Shell(std::string(kChildVariable) + "='" + MountNamespace() + "' unshare -rm '" +
                  self.string() + "' --gtest_filter='" + filter + "'",
              log);
    const std::string output = Sandbox::Read(log);
    if (ok && output.find("[  SKIPPED ]") != std::string::npos) {
      GTEST_SKIP() << "skipped in its namespace:\n" << output;
    }
    EXPECT_TRUE(ok) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
  }

  GlobalSettings m_global;
};

TEST_P(FaultMatrixTest, TheEntryEndsAsItMustAndTheSessionGoesOn) {
  const FaultRow& row = FaultRows()[GetParam()];
  const char* parentNamespace = std::getenv(kChildVariable);
  if (row.needs != Needs::Nothing && !parentNamespace) {
    RunInOwnNamespace();
    return;
  }
  if (row.needs != Needs::Nothing) {
    // Mounts are made only where they vanish with the test: never over the machine's own files.
    ASSERT_NE(MountNamespace(), parentNamespace) << "not in a mount namespace of its own";
  }
  const std::filesystem::path root = m_sandbox.Path() / "row";
  const std::filesystem::path download = root / "download";
  std::optional<Mounted> disk;
  if (row.needs == Needs::SmallDisk) {
    std::filesystem::create_directories(download);
    if (::mount("none", download.c_str(), "tmpfs", 0, kSmallDiskOptions) != 0) {
      GTEST_SKIP() << "a tmpfs cannot be mounted here: " << std::strerror(errno);
    }
    disk.emplace(download);
  }
  FaultRun run(row, root, download, m_global);
  ASSERT_NO_THROW(run.Prepare());
  std::optional<Mounted> trust;
  if (row.needs == Needs::TrustedAuthority) {
    // The test authority alone, in place of the system's: a certificate it signed is good.
    const std::filesystem::path folder = m_sandbox.Path() / "trust";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(run.World().Certs().authority, folder / "ca-certificates.crt");
    if (::mount(folder.c_str(), kAuthorities, nullptr, MS_BIND, nullptr) != 0) {
      GTEST_SKIP() << "the test authority cannot be mounted over " << kAuthorities << ": "
                   << std::strerror(errno);
    }
    trust.emplace(kAuthorities);
  }
  run.Run();
  run.Check();
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultMatrixTest, ::testing::Range<size_t>(0, FaultRows().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return std::string(FaultRows()[info.param].name);
                         });

// ---------------------------------------------------------------------------------------------
// The limits

using FaultLimitsTest = CrawlTest;

TEST_F(FaultLimitsTest, TheLoginStaysOnTheSessionsHostAndNoPageMakesALocalFileRead) {
  auto guarded = [](Reply reply) {
    reply.user = "anna";
    reply.password = "s3cret";
    return reply;
  };
  const std::string own = ImageBytes(12000);
  const std::string hosted = ImageBytes(13000);
  const std::string moved = ImageBytes(14000);
  m_server.Route("/limits/index.html",
                 guarded(Reply::Text("<html><body><img src=\"own.jpg\">"
                                     "<img src=\"" +
                                     OtherUrl("/img/hosted.jpg") +
                                     "\">"
                                     "<img src=\"away.jpg\">"
                                     "<a href=\"file:///etc/passwd\">a</a>"
                                     "<img src=\"FILE:///etc/passwd\">"
                                     "<a href=\"file://localhost/etc/passwd\">b</a>"
                                     "<a href=\"file:/etc/passwd\">c</a>"
                                     "</body></html>")));
  m_server.Route("/limits/own.jpg", guarded(Reply{200, {}, own}));
  // From the session's host to the image host.
  m_server.Route("/limits/away.jpg", guarded(Reply::Redirect(OtherUrl("/img/moved.jpg"))));
  m_other.Route("/img/hosted.jpg", Reply{200, {}, hosted});
  m_other.Route("/img/moved.jpg", Reply{200, {}, moved});
  NewHtmlScan("/limits/index.html");
  OneConnection();
  Session().m_strUser = "anna";
  Session().m_strPassword = "s3cret";
  // Both outside rules stay on: 127.0.0.2 is let through as an image host.
  m_global.ImageHostKeywords.Append("127.0.0.2");
  ASSERT_NO_FATAL_FAILURE(CrawlHere());

  EXPECT_EQ(Targets(m_server), (std::vector<std::string>{"/limits/index.html", "/limits/own.jpg",
                                                         "/limits/away.jpg"}));
  for (const RecordedRequest& request : m_server.Requests()) {
    EXPECT_EQ(request.Header("Authorization"), BasicAuthorization("anna", "s3cret"))
        << request.target;
  }
  EXPECT_EQ(Targets(m_other), (std::vector<std::string>{"/img/hosted.jpg", "/img/moved.jpg"}));
  for (const RecordedRequest& request : m_other.Requests()) {
    EXPECT_EQ(request.localAddr, "127.0.0.2");
    EXPECT_FALSE(request.HasHeader("Authorization")) << request.target;
  }
  EXPECT_EQ(Log(), DownloadedLog({Url("/limits/index.html"), Url("/limits/own.jpg"),
                                  OtherUrl("/img/hosted.jpg"), Url("/limits/away.jpg")}));
  // No local file was queued, so none was read.
  for (const std::string& entry : QueueEntries()) {
    EXPECT_NE(entry.substr(0, 5), "file:") << entry;
    EXPECT_NE(entry.substr(0, 5), "FILE:") << entry;
  }
  EXPECT_EQ(QueueSize(), 4u);
  EXPECT_EQ(m_sandbox.Files(),
            (std::vector<std::string>{"away.jpg", "hosted.jpg", "index.html", "own.jpg"}));
  EXPECT_EQ(Sandbox::Read(m_sandbox.Path() / "away.jpg"), moved);
  EXPECT_EQ(Sandbox::Read(m_sandbox.Path() / "hosted.jpg"), hosted);
}

}  // namespace
}  // namespace fetch_test
