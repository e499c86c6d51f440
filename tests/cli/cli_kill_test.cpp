// netgarner-cli killed with SIGKILL at random moments of a crawl: no file ever stands under its
// own name with anything but the server's bytes, and the temporary files the killed runs left
// are cleared by the next run that writes into their folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cli_process.h"
#include "support/sandbox.h"
#include "support/test_server.h"

namespace {

using cli_test::CliProcess;
using Clock = std::chrono::steady_clock;

constexpr int kImages = 60;
constexpr int kKills = 50;

bool IsHidden(const std::filesystem::path& file) {
  return file.filename().string().rfind(".ng", 0) == 0;
}

class CliKillTest : public ::testing::Test {
 protected:
  CliKillTest() {
    // Bodies big enough that their writes take a fair share of the crawl, and each different.
    std::mt19937 random(20270103);
    std::string page = "<html><body>";
    for (int i = 0; i < kImages; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "img%03d.jpg", i);
      std::string body("\xFF\xD8\xFF\xE0", 4);
      body.resize(200000 + random() % 800000);
      for (size_t at = 4; at < body.size(); ++at) body[at] = static_cast<char>(random());
      m_server.Route(std::string("/k/") + name, Reply{200, {{"Content-Type", "image/jpeg"}}, body});
      m_bodies[name] = std::move(body);
      page += std::string("<img src=\"") + name + "\">";
    }
    m_server.Route("/k/index.html", Reply::Text(page + "</body></html>"));
  }

  std::vector<std::string> Args(const std::string& out) const {
    return {"--profile",
            m_sandbox.Str() + "/profile.conf",
            "--ini",
            m_sandbox.Str() + "/Netgarner.ini",
            "--no-progress",
            "--quiet",
            "--global",
            "Threads=1",
            "--set",
            "UseFileSizeFilter=0",
            "-o",
            out,
            "html",
            m_server.Url("/k/index.html")};
  }
  std::map<std::string, std::string> Env() const {
    return {{"HOME", m_sandbox.Str()}, {"XDG_CONFIG_HOME", m_sandbox.Str() + "/config"}};
  }

  // Every file under its own name in out holds exactly the server's bytes; the number of them.
  int CheckFinished(const std::filesystem::path& out, std::vector<std::filesystem::path>& hidden) {
    int finished = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(out, error)) {
      if (!entry.is_regular_file()) continue;
      if (IsHidden(entry.path())) {
        hidden.push_back(entry.path());
        continue;
      }
      const std::string name = entry.path().filename().string();
      if (name == "index.html") continue;
      const auto body = m_bodies.find(name);
      EXPECT_NE(body, m_bodies.end()) << entry.path();
      if (body == m_bodies.end()) continue;
      const std::string bytes = Sandbox::Read(entry.path());
      EXPECT_EQ(bytes.size(), body->second.size()) << entry.path();
      EXPECT_TRUE(bytes == body->second) << entry.path();
      ++finished;
    }
    return finished;
  }

  Sandbox m_sandbox;
  TestServer m_server;
  std::map<std::string, std::string> m_bodies;
};

TEST_F(CliKillTest, AKilledCrawlLeavesOnlyWholeFilesAndTheNextRunClearsItsTemporaryFiles) {
  // One whole run shows how long a crawl takes; the kills fall anywhere inside that.
  const auto started = Clock::now();
  {
    CliProcess whole(Args(m_sandbox.Str() + "/whole"), Env());
    ASSERT_EQ(whole.Wait(), 0) << whole.Out() << whole.Err();
  }
  const auto span =
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started).count();
  std::vector<std::filesystem::path> hidden;
  ASSERT_EQ(CheckFinished(m_sandbox.Path() / "whole", hidden), kImages);
  EXPECT_TRUE(hidden.empty());

  std::mt19937 random(4711);
  std::uniform_int_distribution<long> moment(span / 20, span);
  int finished = 0;
  for (int run = 0; run < kKills; ++run) {
    SCOPED_TRACE(run);
    const std::filesystem::path out = m_sandbox.Path() / ("run" + std::to_string(run));
    CliProcess cli(Args(out.string()), Env());
    ASSERT_TRUE(cli.Started());
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    cli.Signal(SIGKILL);
    cli.Wait();
    finished += CheckFinished(out, hidden);
  }
  // The kills met the crawls at work, not before their first file or after their last.
  EXPECT_GT(finished, 0);
  EXPECT_LT(finished, kKills * kImages);

  // A run into a folder with the leftovers of the killed runs removes them, and keeps the file
  // of a process that still runs (this one) and names of another pattern.
  const std::filesystem::path last = m_sandbox.Path() / "last";
  std::filesystem::create_directories(last);
  for (const auto& file : hidden) std::filesystem::copy_file(file, last / file.filename());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  char dead[64], alive[64];
  std::snprintf(dead, sizeof dead, ".ng%x-0.part", static_cast<unsigned>(child));
  std::snprintf(alive, sizeof alive, ".ng%x-0.part", static_cast<unsigned>(getpid()));
  for (const std::string& name :
       {std::string(dead), std::string(alive), std::string(".ng1-0.parts")})
    m_sandbox.Write("last/" + name, "partial");
  {
    CliProcess whole(Args(last.string()), Env());
    ASSERT_EQ(whole.Wait(), 0) << whole.Out() << whole.Err();
  }
  std::vector<std::filesystem::path> left;
  EXPECT_EQ(CheckFinished(last, left), kImages);
  std::vector<std::string> names;
  for (const auto& file : left) names.push_back(file.filename().string());
  std::sort(names.begin(), names.end());
  std::vector<std::string> kept{".ng1-0.parts", alive};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(names, kept) << hidden.size() << " left by the killed runs";
}

}  // namespace
