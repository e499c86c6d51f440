// Output files: the names of their temporary files, and the clean-up of those a killed writer
// left behind.
#include "platform/file_write.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/failing_writer.h"
#include "support/sandbox.h"

namespace {

TEST(TemporaryFileName, MatchesExactlyTheWritersOwnPattern) {
  const struct {
    const char* name;
    bool matches;
    long pid;
  } cases[] = {
      {".ng1a2b-0.part", true, 0x1a2b},    {".ng7-ff.part", true, 7},
      {".ng1a2b-0.part.resume", false, 0}, {".ng1a2b.part", false, 0},
      {"ng1a2b-0.part", false, 0},         {".ng-0.part", false, 0},
      {".ng12-.part", false, 0},           {".ng1A2B-0.part", false, 0},
      {".ng12-0x.part", false, 0},         {"a.jpg", false, 0},
      {".ng123456789-0.part", false, 0},   {".ng12-3-4.part", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    long pid = 0;
    EXPECT_EQ(IsTemporaryFileName(c.name, pid), c.matches);
    if (c.matches) {
      EXPECT_EQ(pid, c.pid);
    }
  }
}

// A kept partial body's hidden name is its own pattern: the clean-up of dead writers' temporary
// files never takes it for one of theirs.
TEST(PartialFileName, IsAPatternOfItsOwnThatNoTemporaryFileNameMatches) {
  EXPECT_EQ(PartialFileName(0x0123456789abcdefULL), ".0123456789abcdef.ngpartial");
  EXPECT_EQ(PartialFileName(0x1f, 0x1a), ".000000000000001f-1a.ngpartial");
  const struct {
    std::string name;
    bool partial;
  } cases[] = {
      {PartialFileName(0), true},
      {PartialFileName(~uint64_t{0}, 15), true},
      {".0123456789abcdef.ngpartial", true},
      {".0123456789abcdef-0.ngpartial", false},
      {".0123456789abcdef-.ngpartial", false},
      {".0123456789ABCDEF.ngpartial", false},
      {".0123456789abcde.ngpartial", false},
      {"0123456789abcdef.ngpartial", false},
      {".0123456789abcdef.ngpartial.part", false},
      {".ng1a2b-0.part", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsPartialFileName(c.name), c.partial);
    long pid = 0;
    if (c.partial) {
      EXPECT_FALSE(IsTemporaryFileName(c.name, pid));
    }
  }
}

// Temporary files that a killed writer left go the first time a file is written into their
// folder, those of running processes (this one, its parent) and other names stay.
TEST(OutputFile, RemovesOnlyTheTemporaryFilesOfDeadProcesses) {
#ifdef _WIN32
  GTEST_SKIP() << "the Windows writer keeps no folder open to sweep, and the test forks";
#else
  Sandbox sandbox;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  char dead[64], alive[64], parent[64];
  std::snprintf(dead, sizeof dead, ".ng%x-3.part", static_cast<unsigned>(child));
  std::snprintf(alive, sizeof alive, ".ng%x-900.part", static_cast<unsigned>(getpid()));
  std::snprintf(parent, sizeof parent, ".ng%x-4.part", static_cast<unsigned>(getppid()));
  const std::string resume = std::string(dead) + ".resume";
  for (const std::string& name : {std::string(dead), std::string(alive), std::string(parent),
                                  resume, std::string("sub/") + dead})
    sandbox.Write("d/" + name, "partial");
  OutputFile file(sandbox.Str(), sandbox.Str() + "/d/a.jpg");
  ASSERT_TRUE(file.Write("complete", 8) && file.Commit());
  std::vector<std::string> expected{"d/" + std::string(alive), "d/" + std::string(parent),
                                    "d/" + resume, "d/a.jpg", std::string("d/sub/") + dead};
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> files = sandbox.Files();
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, expected);
  EXPECT_EQ(Sandbox::Read(sandbox.Path() / "d/a.jpg"), "complete");
#endif
}

// A file the writer it is given fails stops half-way as on a full disk: the write is refused
// with the system's reason, the file that stood there stays, and no temporary file is left; the
// writer is asked once per file, with its path, and another file it passes is written whole.
TEST(OutputFile, AWriteItsWriterFailsEndsAsOnAFullDiskAndKeepsTheOldFile) {
  Sandbox sandbox;
  sandbox.Write("d/a.jpg", "old");
  support::FailingWriter disk({"a.jpg"});
  const std::string body(10000, 'n');
  {
    OutputFile file(sandbox.Str(), sandbox.Str() + "/d/a.jpg", false, &disk);
    EXPECT_FALSE(file.Write(body.data(), body.size()));
    EXPECT_EQ(file.Reason(), sandbox.Str() + "/d/a.jpg: No space left on device");
    EXPECT_FALSE(file.Active());
  }
  {
    OutputFile file(sandbox.Str(), sandbox.Str() + "/d/b.jpg", false, &disk);
    ASSERT_TRUE(file.Write(body.data(), body.size()));
    ASSERT_TRUE(file.Write(body.data(), body.size()));
    ASSERT_TRUE(file.Commit());
  }
  EXPECT_EQ(disk.Asked(), (std::vector<std::filesystem::path>{sandbox.Path() / "d/a.jpg",
                                                              sandbox.Path() / "d/b.jpg"}));
  std::vector<std::string> files = sandbox.Files();
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"d/a.jpg", "d/b.jpg"}));
  EXPECT_EQ(Sandbox::Read(sandbox.Path() / "d/a.jpg"), "old");
  EXPECT_EQ(Sandbox::Read(sandbox.Path() / "d/b.jpg"), body + body);
}

}  // namespace
