// The clipboard listener in the running program, with xclip as the other program: which copies
// open which sheet with which URL and login, the copies that open nothing, the preference and
// the once-only rule, a copy over an open sheet, and the polling fallback.
#include "ui/clipboard_listener.h"

#include <wx/app.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform_gui/shell.h"
#include "sheet_fixture.h"
#include "sheets/html_prop.h"
#include "sheets/image_prop.h"
#include "xclip.h"

namespace {

// Eight bytes of a PNG header: content that offers no text.
const std::string kPngBytes("\x89PNG\r\n\x1a\n", 8);

const char* const kHtmlTitle = InLanguage("HTML Scan Properties", "Egenskaber for HTML Session");
const char* const kImageTitle = InLanguage("Image Scan Properties", "Egenskaber for Image Session");

// What a sheet showed when it opened: its title and the first page's URL and login boxes.
struct OpenedSheet {
  std::string title;
  std::string url;
  std::string user;
  std::string password;
};

class ClipboardListenerTest : public SheetTest {
 protected:
  void SetUp() override {
    std::string why;
    if (!XClip::Available(why)) GTEST_SKIP() << why;
    m_xclip.emplace();
    SheetTest::SetUp();
    Doc().m_globals.ClipboardListener = true;
    // Every sheet the listener opens is read once it is on the screen, then given to the
    // test's answer (or cancelled).
    m_boxes.onDialog = [this](wxDialog* dialog) {
      auto* sheet = dynamic_cast<CSessionSheet*>(dialog);
      if (!sheet) return;
      wxTheApp->CallAfter([this, sheet] {
        PumpUntil([sheet] { return sheet->IsShownOnScreen(); });
        m_opened.push_back(Read(*sheet));
        const size_t index = m_opened.size() - 1;
        if (m_answer) m_answer(*sheet, index);
        if (sheet->IsModal()) PressCancel(*sheet);
        ++m_nClosed;
      });
    };
  }
  void TearDown() override {
    m_boxes.onDialog = nullptr;
    // When the xclip that owns the clipboard ends, the X server reports the clipboard without an
    // owner. That report is taken here by a watch of the listener's, not by a watch the next
    // test starts. (xclip that has lost the clipboard already ended: then nothing comes.)
    if (Frame() && m_xclip) {
      Listener().Start(ClipboardWatchMode::Notify);
      const ClipboardWatch* watch = Listener().GetWatch();
      m_xclip.reset();
      PumpUntil([watch] { return watch->GetChangeCount() > 0; }, std::chrono::seconds(1));
    }
    SheetTest::TearDown();
  }

  static OpenedSheet Read(CSessionSheet& sheet) {
    OpenedSheet seen;
    seen.title = ToUtf8(sheet.GetTitle());
    wxWindow* page = sheet.GetPage(0);
    const bool image = seen.title == kImageTitle;
    // The two pages number their boxes differently.
    auto box = [page, image](int imageId, int htmlId) {
      return Text(Control<wxTextCtrl>(page, image ? imageId : htmlId));
    };
    seen.url = box(CImageProp::IDC_URL, CHtmlProp::IDC_URL);
    seen.user = box(CImageProp::IDC_USER, CHtmlProp::IDC_USER);
    seen.password = box(CImageProp::IDC_PASSWORD, CHtmlProp::IDC_PASSWORD);
    return seen;
  }

  static CClipboardListener& Listener() { return Frame()->GetClipboardListener(); }

  // Waits until the sheets opened so far number count and every one has closed again.
  bool WaitForSheets(size_t count) {
    return PumpUntil([&] { return m_opened.size() >= count && m_nClosed == m_opened.size(); }) &&
           m_opened.size() == count;
  }

  // Waits until the listener has taken up a further change (it may decide to do nothing).
  static bool WaitForExamination(uint64_t before) {
    return PumpUntil([before] { return Listener().GetExaminationCount() > before; });
  }

  // Copies a URL that surely opens a sheet and checks that this sheet is the next one: any
  // copy before it that should have opened nothing then has not.
  void ExpectOnlyTheMarkerOpens(size_t sheetsBefore) {
    ASSERT_TRUE(m_xclip->Copy("www.marker.test/"));
    ASSERT_TRUE(WaitForSheets(sheetsBefore + 1)) << "sheets: " << m_opened.size();
    EXPECT_EQ(m_opened.back().url, "http://www.marker.test/");
  }

  std::optional<XClip> m_xclip;
  std::vector<OpenedSheet> m_opened;
  size_t m_nClosed = 0;
  std::function<void(CSessionSheet&, size_t)> m_answer;
};

struct CopyCase {
  const char* name;
  bool ownCopy;  // copied by this program's own clipboard text (Copy URL's), else by xclip
  const char* text;
  const char* title;
  const char* url;
  const char* user;
  const char* password;
};

TEST_F(ClipboardListenerTest, ACopiedUrlOpensItsSheetWithUrlAndLogin) {
  ASSERT_NE(Listener().GetWatch(), nullptr);
  EXPECT_EQ(Listener().GetWatch()->GetMode(), ClipboardWatchMode::Notify);

  const CopyCase cases[] = {
      {"www_gets_a_scheme", false, "www.example.test/", kHtmlTitle, "http://www.example.test/", "",
       ""},
      {"image_name", false, "/photos/pic01.JPG", kImageTitle, "/photos/pic01.JPG", "", ""},
      {"login_taken_out", false, "http://ann:secret@www.example.test/members/", kHtmlTitle,
       "http://www.example.test/members/", "ann", "secret"},
      {"image_with_login", false, "http://joe:pw@example.test/photos/pic07.jpg", kImageTitle,
       "http://example.test/photos/pic07.jpg", "joe", "pw"},
      {"cleaned_text", false, "\t http://www.example.test/a?x=1&amp;y=2\r\n", kHtmlTitle,
       "http://www.example.test/a?x=1&y=2", "", ""},
      {"own_copy", true, "http://www.example.test/own/", kHtmlTitle, "http://www.example.test/own/",
       "", ""},
  };
  m_answer = [](CSessionSheet& sheet, size_t index) {
    // The login case: the URL box without the login, the login in its two boxes.
    if (index == 2) Shot(sheet, "listener_html_scan");
  };
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = m_opened.size();
    if (c.ownCopy) {
      ASSERT_TRUE(SetClipboardText(c.text));
    } else {
      ASSERT_TRUE(m_xclip->Copy(c.text));
    }
    ASSERT_TRUE(WaitForSheets(before + 1)) << "sheets: " << m_opened.size();
    const OpenedSheet& seen = m_opened.back();
    EXPECT_EQ(seen.title, c.title);
    EXPECT_EQ(seen.url, c.url);
    EXPECT_EQ(seen.user, c.user);
    EXPECT_EQ(seen.password, c.password);
  }
  // Cancelled sheets leave no session behind.
  EXPECT_TRUE(Sessions().empty());
}

TEST_F(ClipboardListenerTest, TextsAndContentThatAreNoUrlOpenNothing) {
  for (const char* text : {"hello", "/home/me/archive.tar.gz", "  \r\n\t "}) {
    ASSERT_TRUE(m_xclip->Copy(text)) << text;
  }
  ASSERT_TRUE(m_xclip->Copy(kPngBytes, "image/png"));
  ExpectOnlyTheMarkerOpens(0);
}

TEST_F(ClipboardListenerTest, TheClipboardEmptiedByTargetPathOkOpensNothing) {
  m_answer = [](CSessionSheet& sheet, size_t index) {
    if (index != 0) return;
    ASSERT_TRUE(Turn(sheet, 1));
    PressOk(sheet);
  };
  ASSERT_TRUE(m_xclip->Copy("www.example.test/kept/"));
  ASSERT_TRUE(WaitForSheets(1));
  // The OK took the clipboard with an empty text: a change this program made.
  std::string text = "unread";
  (void)m_xclip->Read(text);
  EXPECT_EQ(text, "");
  ASSERT_EQ(Sessions().size(), 1u);
  ExpectOnlyTheMarkerOpens(1);
}

TEST_F(ClipboardListenerTest, TheSameTextCopiedTwiceOpensTwoSheets) {
  for (int copy = 0; copy < 2; ++copy) {
    ASSERT_TRUE(m_xclip->Copy("www.example.test/twice/"));
    ASSERT_TRUE(WaitForSheets(copy + 1)) << "copy " << copy;
    EXPECT_EQ(m_opened.back().url, "http://www.example.test/twice/");
  }
}

TEST_F(ClipboardListenerTest, ACopyOverAnOpenSheetOpensAnotherOverIt) {
  std::vector<std::string> order;
  m_answer = [&](CSessionSheet& sheet, size_t index) {
    if (index == 0) {
      // The outer sheet is still open while the next copy comes in.
      ASSERT_TRUE(m_xclip->Copy("/photos/pic02.jpg"));
      ASSERT_TRUE(PumpUntil([&] { return m_nClosed == 1; })) << "no sheet over the first";
      EXPECT_TRUE(sheet.IsModal());
    }
    order.push_back(ToUtf8(sheet.GetTitle()));
  };
  ASSERT_TRUE(m_xclip->Copy("www.example.test/outer/"));
  ASSERT_TRUE(WaitForSheets(2));
  EXPECT_EQ(m_opened[0].url, "http://www.example.test/outer/");
  EXPECT_EQ(m_opened[1].url, "/photos/pic02.jpg");
  // The inner sheet closed first, then the outer one.
  EXPECT_EQ(order, (std::vector<std::string>{kImageTitle, kHtmlTitle}));
  EXPECT_EQ(CModalStack::Depth(), 0);
  ExpectOnlyTheMarkerOpens(2);
}

// The preference is asked at every change; a copy made while it was off never counts, whether
// the display notifies or the clipboard is polled (the poll goes on while it is off).
TEST_F(ClipboardListenerTest, ACopyWhileTheListenerIsOffNeverCounts) {
  for (ClipboardWatchMode mode : {ClipboardWatchMode::Notify, ClipboardWatchMode::Poll}) {
    SCOPED_TRACE(mode == ClipboardWatchMode::Poll ? "poll" : "notify");
    const size_t before = m_opened.size();
    Listener().Start(mode, std::chrono::milliseconds(50));
    ASSERT_EQ(Listener().GetWatch()->GetMode(), mode);
    ASSERT_TRUE(PumpUntil([] { return Listener().GetWatch()->IsReady(); }));

    Doc().m_globals.ClipboardListener = false;
    const uint64_t examined = Listener().GetExaminationCount();
    ASSERT_TRUE(m_xclip->Copy("www.example.test/while-off/"));
    ASSERT_TRUE(WaitForExamination(examined));
    Doc().m_globals.ClipboardListener = true;
    // A late examination of that change, and some polls, find nothing new.
    Listener().OnClipboardChanged();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    PumpUntil([until] { return std::chrono::steady_clock::now() >= until; });
    EXPECT_EQ(m_opened.size(), before);
    ExpectOnlyTheMarkerOpens(before);
  }
}

TEST_F(ClipboardListenerTest, ThePollingFallbackOpensASheetForAChangedText) {
  Listener().Start(ClipboardWatchMode::Poll, std::chrono::milliseconds(50));
  ASSERT_EQ(Listener().GetWatch()->GetMode(), ClipboardWatchMode::Poll);
  ASSERT_TRUE(PumpUntil([] { return Listener().GetWatch()->IsReady(); }));

  ASSERT_TRUE(m_xclip->Copy("www.example.test/polled/"));
  ASSERT_TRUE(WaitForSheets(1));
  EXPECT_EQ(m_opened[0].title, kHtmlTitle);
  EXPECT_EQ(m_opened[0].url, "http://www.example.test/polled/");
  // The same text again cannot be told from no copy; a different one can.
  ASSERT_TRUE(m_xclip->Copy("www.example.test/polled/"));
  ASSERT_TRUE(m_xclip->Copy("/photos/pic03.png"));
  ASSERT_TRUE(WaitForSheets(2));
  EXPECT_EQ(m_opened[1].title, kImageTitle);
  EXPECT_EQ(m_opened[1].url, "/photos/pic03.png");
}

// Under a window manager: an iconised frame is restored before the sheet comes up. These run in
// a process of their own (ctest's ui_gui_wm_clipboard), with openbox there before any frame.
class ClipboardWindowManagerTest : public ClipboardListenerTest {
 protected:
  static void SetUpTestSuite() { s_wm = new WindowManager(); }
  static void TearDownTestSuite() {
    delete s_wm;
    s_wm = nullptr;
  }
  void SetUp() override {
    std::string why;
    if (!s_wm->Running(why)) GTEST_SKIP() << "no window manager: " << why;
    ClipboardListenerTest::SetUp();
  }
  static inline WindowManager* s_wm = nullptr;
};

TEST_F(ClipboardWindowManagerTest, AnIconisedFrameIsRestoredForTheSheet) {
  ASSERT_TRUE(PumpUntil([] { return FrameExtents(*Frame()).size() == 4; }))
      << "the window manager did not frame the window";
  Frame()->Iconize(true);
  ASSERT_TRUE(PumpUntil([] { return Frame()->IsIconized(); }));

  bool restored = false;
  m_answer = [&](CSessionSheet&, size_t) {
    restored = PumpUntil([] { return !Frame()->IsIconized() && Frame()->IsShownOnScreen(); },
                         std::chrono::seconds(3));
  };
  ASSERT_TRUE(m_xclip->Copy("www.example.test/iconised/"));
  ASSERT_TRUE(WaitForSheets(1));
  EXPECT_EQ(m_opened[0].url, "http://www.example.test/iconised/");
  EXPECT_TRUE(restored) << "the frame stayed iconised under its sheet";
}

}  // namespace
