// netgarner-cli stopped (Ctrl+C) or killed (SIGKILL) part-way through a crawl, then continued
// with --resume: the folder ends exactly as a crawl that was never interrupted left its own, the
// continued run fetches again only what was in flight, and a big body that broke off goes on from
// where its hidden partial file stopped, unless the server's copy is no longer that body.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli_process.h"
#include "platform/file_write.h"
#include "support/sandbox.h"
#include "support/test_server.h"

namespace {

namespace fs = std::filesystem;
using cli_test::CliProcess;
using Clock = std::chrono::steady_clock;

constexpr int kKilled = 128 + SIGKILL;
constexpr int kInterrupted = 130;
constexpr int kConnections = 2;

// Every regular file below root: its path relative to root ('/' separators) and its bytes.
using Tree = std::map<std::string, std::string>;

Tree ReadTree(const fs::path& root) {
  Tree tree;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::end(it);
       it.increment(error)) {
    if (it->is_regular_file()) {
      tree[fs::relative(it->path(), root).generic_string()] = Sandbox::Read(it->path());
    }
  }
  return tree;
}

bool IsHidden(const std::string& relative) {
  return fs::path(relative).filename().string().rfind('.', 0) == 0;
}

// What differs between two trees: a count and the first few paths; empty when they are equal.
std::string Differences(const Tree& expected, const Tree& actual) {
  std::vector<std::string> lines;
  for (const auto& [path, bytes] : expected) {
    const auto found = actual.find(path);
    if (found == actual.end()) {
      lines.push_back("missing: " + path);
    } else if (found->second != bytes) {
      lines.push_back("other bytes: " + path + " (" + std::to_string(found->second.size()) +
                      " of " + std::to_string(bytes.size()) + ")");
    }
  }
  for (const auto& [path, bytes] : actual) {
    if (!expected.count(path)) lines.push_back("extra: " + path);
  }
  if (lines.empty()) return "";
  std::string text = std::to_string(lines.size()) + " paths differ";
  for (size_t i = 0; i < lines.size() && i < 5; ++i) text += "; " + lines[i];
  return text;
}

std::string RandomBody(std::mt19937_64& random, size_t size, std::string head) {
  std::string body = std::move(head);
  body.reserve(size);
  while (body.size() < size) {
    const uint64_t word = random();
    body.append(reinterpret_cast<const char*>(&word), std::min<size_t>(8, size - body.size()));
  }
  return body;
}

const std::string kJpegHead("\xFF\xD8\xFF\xE0", 4);

// A profile, an ini file and a state folder of the test's own, so that neither the user's
// settings nor their journals take part.
class ResumeFixture : public ::testing::Test {
 protected:
  std::vector<std::string> Args(const fs::path& out, bool resume,
                                const std::vector<std::string>& extra) const {
    std::vector<std::string> args;
    if (resume) args.push_back("--resume");
    for (const std::string& a :
         {std::string("--profile"), m_sandbox.Str() + "/profile.conf", std::string("--ini"),
          m_sandbox.Str() + "/Netgarner.ini", std::string("--no-progress"), std::string("--quiet"),
          std::string("--global"), std::string("Threads=1"), std::string("--set"),
          std::string("UseFileSizeFilter=0")}) {
      args.push_back(a);
    }
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("-o");
    args.push_back(out.string());
    return args;
  }
  std::map<std::string, std::string> Env() const {
    return {{"HOME", m_sandbox.Str()},
            {"XDG_CONFIG_HOME", m_sandbox.Str() + "/config"},
            {"XDG_STATE_HOME", m_sandbox.Str() + "/state"}};
  }

  Sandbox m_sandbox;
  TestServer m_server;
};

// A site of pages in folders linking to pages and pictures, with links that end in 404 and a
// redirection; every answer comes after a short delay, so that a crawl lasts about a second.
class CliResumeTest : public ResumeFixture {
 protected:
  CliResumeTest() {
    std::mt19937_64 random(20270103);
    std::string start = "<html><body><a href=\"old.html\">old</a><a href=\"none.html\">none</a>";
    for (int s = 0; s < 5; ++s) {
      const std::string sec = "sec" + std::to_string(s) + "/";
      start += "<a href=\"" + sec + "index.html\">" + sec + "</a>";
      std::string section = "<html><body><a href=\"../index.html\">up</a>";
      if (s < 2) section += "<a href=\"gone.html\">gone</a>";
      for (int p = 0; p < 6; ++p) {
        const std::string n = std::to_string(p);
        section += "<a href=\"p" + n + ".html\">" + n + "</a>";
        Serve("/s/" + sec + "p" + n + ".html",
              Reply::Text("<html><body><img src=\"img" + n + ".jpg\"><a href=\"p" +
                          std::to_string((p + 1) % 6) + ".html\">next</a><a href=\"index.html\">" +
                          sec + "</a></body></html>"));
        Serve("/s/" + sec + "img" + n + ".jpg",
              Reply{200,
                    {{"Content-Type", "image/jpeg"}},
                    RandomBody(random, 2000 + random() % 30000, kJpegHead)});
      }
      Serve("/s/" + sec + "index.html", Reply::Text(section + "</body></html>"));
    }
    Serve("/s/index.html", Reply::Text(start + "</body></html>"));
    Serve("/s/old.html", Reply::Redirect("http://127.0.0.1:{{port}}/s/moved.html"));
    Serve("/s/moved.html",
          Reply::Text("<html><body><img src=\"sec0/img0.jpg\">moved</body></html>"));
  }

  void Serve(const std::string& path, Reply reply) {
    m_server.Route(path, [reply](const RecordedRequest&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      return reply;
    });
  }

  std::vector<std::string> Crawl(const fs::path& out, bool resume) const {
    std::vector<std::string> args = Args(out, resume,
                                         {"-j", std::to_string(kConnections), "-l", "6", "--set",
                                          "AppendSourcePath=1", "--set", "PreventOutsideURL=0"});
    args.push_back("html");
    args.push_back(m_server.Url("/s/index.html"));
    return args;
  }

  // One uninterrupted crawl into folder A: its tree, exit code and length.
  void CrawlReference() {
    m_server.ClearRequests();
    const auto started = Clock::now();
    CliProcess whole(Crawl(m_sandbox.Path() / "A", false), Env());
    m_referenceCode = whole.Wait();
    m_span = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
    m_referenceRequests = m_server.RequestCount();
    m_reference = ReadTree(m_sandbox.Path() / "A");
    // Every page and picture, the 404s not; nothing hidden stays behind.
    ASSERT_TRUE(m_referenceCode == 0 || m_referenceCode == 1) << whole.Err();
    ASSERT_GE(m_reference.size(), 60u) << whole.Err();
    for (const auto& [path, bytes] : m_reference) EXPECT_FALSE(IsHidden(path)) << path;
  }

  Tree m_reference;
  int m_referenceCode = -1;
  size_t m_referenceRequests = 0;
  std::chrono::microseconds m_span{0};
};

TEST_F(CliResumeTest, CrawlsKilledAtRandomAndResumedEndAsTheUninterruptedCrawl) {
  ASSERT_NO_FATAL_FAILURE(CrawlReference());
  const long span = static_cast<long>(m_span.count());
  int killsInAll = 0;
  for (int run = 0; run < 6; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    // Its own seed per run, so that a failing run can be repeated alone; the first few resumed
    // sessions of a run are killed again, each at a moment within what is left of the crawl.
    std::mt19937 random(4711 + run);
    long left = span;
    const int killsWanted = 1 + run % 3;
    const fs::path out = m_sandbox.Path() / ("B" + std::to_string(run));
    m_server.ClearRequests();
    int kills = 0, code = -1;
    std::string err;
    for (int session = 0; session <= killsWanted; ++session) {
      CliProcess cli(Crawl(out, session > 0), Env());
      ASSERT_TRUE(cli.Started());
      if (session < killsWanted) {
        const long moment = std::uniform_int_distribution<long>(span / 20, left * 8 / 10)(random);
        left = std::max(left - moment, span / 4);
        std::this_thread::sleep_for(std::chrono::microseconds(moment));
        cli.Signal(SIGKILL);
      }
      code = cli.Wait();
      err = cli.Err();
      if (code != kKilled) break;  // it ended before the kill
      ++kills;
    }
    killsInAll += kills;
    EXPECT_EQ(code, m_referenceCode) << err;
    EXPECT_EQ(Differences(m_reference, ReadTree(out)), "") << kills << " kills";
    // Each kill loses at most the entries in flight (and their redirections), never what was
    // done: a resume that started over would fetch the whole site again.
    EXPECT_LE(m_server.RequestCount(), m_referenceRequests + kills * (2 * kConnections + 2))
        << kills << " kills";
  }
  EXPECT_GT(killsInAll, 6);
}

TEST_F(CliResumeTest, AStoppedCrawlResumesWithoutFetchingWhatItHadAndRefetchesAMissingFile) {
  ASSERT_NO_FATAL_FAILURE(CrawlReference());
  const fs::path out = m_sandbox.Path() / "B";
  {
    CliProcess cli(Crawl(out, false), Env());
    ASSERT_TRUE(WaitFor([&] { return ReadTree(out).size() >= 20; }));
    cli.Signal(SIGINT);
    ASSERT_EQ(cli.Wait(), kInterrupted) << cli.Err();
  }
  const Tree stopped = ReadTree(out);
  ASSERT_LT(stopped.size(), m_reference.size());
  // A finished picture that is gone by the resume is fetched again.
  std::string removed;
  for (const auto& [path, bytes] : stopped) {
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".jpg") == 0) removed = path;
  }
  ASSERT_FALSE(removed.empty());
  fs::remove(out / removed);

  m_server.ClearRequests();
  CliProcess resumed(Crawl(out, true), Env());
  EXPECT_EQ(resumed.Wait(), m_referenceCode) << resumed.Err();
  EXPECT_EQ(Differences(m_reference, ReadTree(out)), "");
  std::set<std::string> asked;
  for (const RecordedRequest& request : m_server.Requests()) asked.insert(request.path);
  for (const auto& [path, bytes] : stopped) {
    const bool again = std::any_of(asked.begin(), asked.end(), [&](const std::string& url) {
      return path.size() >= url.size() &&
             path.compare(path.size() - url.size(), url.size(), url) == 0;
    });
    EXPECT_EQ(again, path == removed) << path;
  }
}

// A 20 MiB picture sent at a few MB a second with an ETag; the program is killed once its hidden
// partial file is past 2 MB, then resumed.
class CliResumeBodyTest : public ResumeFixture {
 protected:
  static constexpr size_t kBodySize = 20u << 20;
};

TEST_F(CliResumeBodyTest, AKilledBigBodyContinuesWithARangeUnlessTheServerSendsItWhole) {
  struct Case {
    const char* name;
    bool honoursRange;  // answers a Range with 206, unless its If-Range names another ETag
    bool changes;       // a new body and ETag by the resume
  };
  const Case cases[] = {
      {"range honoured", true, false},
      {"range ignored", false, false},
      {"body changed", true, true},
  };
  std::mt19937_64 random(99);
  const std::string first = RandomBody(random, kBodySize, kJpegHead);
  const std::string second = RandomBody(random, kBodySize, kJpegHead);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = m_sandbox.Path() / c.name;
    // What the server has; replaced while the server runs.
    struct Served {
      std::mutex mutex;
      std::string body, etag;
    };
    auto served = std::make_shared<Served>();
    served->body = first;
    served->etag = "\"one\"";
    m_server.Route("/big/index.html",
                   Reply::Text("<html><body><img src=\"big.jpg\"></body></html>"));
    m_server.Route("/big/big.jpg", [served, c](const RecordedRequest& request) {
      std::lock_guard<std::mutex> lock(served->mutex);
      Reply reply{
          200,
          {{"Content-Type", "image/jpeg"}, {"ETag", served->etag}, {"Accept-Ranges", "bytes"}},
          served->body};
      reply.paceBytes = 64 << 10;
      reply.paceDelay = std::chrono::milliseconds(10);
      const std::string range = request.Header("Range");
      const std::string ifRange = request.Header("If-Range");
      if (c.honoursRange && range.rfind("bytes=", 0) == 0 && range.back() == '-' &&
          (ifRange.empty() || ifRange == served->etag)) {
        const size_t from = std::stoull(range.substr(6));
        if (from < served->body.size()) {
          reply.status = 206;
          reply.headers.push_back({"Content-Range", "bytes " + std::to_string(from) + "-" +
                                                        std::to_string(served->body.size() - 1) +
                                                        "/" + std::to_string(served->body.size())});
          reply.body = served->body.substr(from);
        }
      }
      return reply;
    });
    std::vector<std::string> args = Args(out, false, {"-j", "1"});
    args.push_back("html");
    args.push_back(m_server.Url("/big/index.html"));

    // The hidden file the body goes to from its first MiB on: not a temporary file of a writer,
    // which no resume would continue.
    uintmax_t keptSize = 0;
    const auto partialSize = [&] {
      uintmax_t size = 0;
      std::error_code error;
      for (const auto& entry : fs::directory_iterator(out, error)) {
        const std::string name = entry.path().filename().string();
        long pid = 0;
        if (name.rfind('.', 0) == 0 && !IsTemporaryFileName(name, pid) && entry.is_regular_file())
          size = std::max(size, entry.file_size(error));
      }
      return size;
    };
    {
      CliProcess cli(args, Env());
      ASSERT_TRUE(cli.Started());
      ASSERT_TRUE(WaitFor([&] { return partialSize() > (2u << 20); }, std::chrono::seconds(20)));
      cli.Signal(SIGKILL);
      ASSERT_EQ(cli.Wait(), kKilled);
      keptSize = partialSize();
    }
    ASSERT_GE(keptSize, 2u << 20);
    ASSERT_LT(keptSize, kBodySize);

    if (c.changes) {
      std::lock_guard<std::mutex> lock(served->mutex);
      served->body = second;
      served->etag = "\"two\"";
    }
    m_server.ClearRequests();
    args.insert(args.begin(), "--resume");
    CliProcess resumed(args, Env());
    EXPECT_EQ(resumed.Wait(), 0) << resumed.Err();
    const auto asked = m_server.RequestsFor("/big/big.jpg");
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front().Header("Range"), "bytes=" + std::to_string(keptSize) + "-");
    EXPECT_EQ(asked.front().Header("If-Range"), "\"one\"");
    EXPECT_EQ(asked.size(), 1u);
    const Tree tree = ReadTree(out);
    EXPECT_EQ(tree.size(), 2u);
    const auto file = tree.find("big.jpg");
    ASSERT_NE(file, tree.end());
    EXPECT_EQ(file->second.size(), kBodySize);
    EXPECT_TRUE(file->second == (c.changes ? second : first));
  }
}

}  // namespace
