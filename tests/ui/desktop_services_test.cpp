// The desktop services the queue commands call: the browser gets only http and https URLs,
// and a test's own services take the calls while installed.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <cstring>
#include <string>
#include <vector>

#include "platform_gui/shell.h"
#include "recording_services.h"

namespace {

class DesktopServicesTest : public ::testing::Test {
 protected:
  void SetUp() override { m_before = SetDesktopServices(&m_recorder); }
  void TearDown() override { SetDesktopServices(m_before); }

  RecordingServices m_recorder;
  DesktopServices* m_before = nullptr;
};

TEST_F(DesktopServicesTest, BrowserGetsOnlyWebUrls) {
  struct Case {
    std::string url;
    bool opens;
  };
  const Case cases[] = {
      {"http://example.test/a.html", true},
      {"HTTPS://example.test/", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"mailto:someone@example.test", false},
      {"data:text/html,x", false},
      {"http:/x", false},
      {"", false},
      // An http URL whose bytes are not UTF-8 cannot be handed on as it is.
      {"http://example.test/caf\xE9", false},
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    EXPECT_EQ(OpenUrlInBrowser(c.url), c.opens) << c.url;
    if (c.opens) expected.push_back(c.url);
  }
  EXPECT_EQ(m_recorder.launched, expected);
}

TEST_F(DesktopServicesTest, InstalledServicesTakeTheCalls) {
  EXPECT_EQ(&GetDesktopServices(), &m_recorder);
  RingBell();
  RingBell();
  EXPECT_TRUE(SetClipboardText("http://example.test/"));
  EXPECT_EQ(m_recorder.bells, 2);
  EXPECT_EQ(m_recorder.clipboard, std::vector<std::string>{"http://example.test/"});

  // Put back, the real ones answer again.
  SetDesktopServices(m_before);
  EXPECT_NE(&GetDesktopServices(), &m_recorder);
  SetDesktopServices(&m_recorder);
}

// Emptying the clipboard takes what another program put there too, not only this program's own.
TEST(ClearClipboardTest, EmptiesWhatAnotherProgramPutThere) {
#ifdef _WIN32
  const wchar_t text[] = L"http://other.example/a.jpg";
  ASSERT_TRUE(::OpenClipboard(nullptr));
  ::EmptyClipboard();
  const HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, sizeof text);
  ASSERT_NE(memory, nullptr);
  std::memcpy(::GlobalLock(memory), text, sizeof text);
  ::GlobalUnlock(memory);
  const bool placed = ::SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
  ::CloseClipboard();
  ASSERT_TRUE(placed);
  ASSERT_TRUE(::IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_TRUE(ClearClipboard());
  EXPECT_FALSE(::IsClipboardFormatAvailable(CF_UNICODETEXT));
#else
  GTEST_SKIP() << "another program's text is put there through the Windows clipboard calls; "
                  "the desktop tests under X cover this system";
#endif
}

}  // namespace
