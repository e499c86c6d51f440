// The clipboard watch with xclip as the other program: one notification per copy (also of the
// same text twice and of content without text), the clipboard read safely after it, the
// polling fallback, and the program's own clipboard text as other programs see it.
#include "platform_gui/clipboard_watch.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "gui_support.h"
#include "platform_gui/shell.h"
#include "ui/display_text.h"
#include "xclip.h"

namespace {

// Eight bytes of a PNG header: content that offers no text.
const std::string kPngBytes("\x89PNG\r\n\x1a\n", 8);

// What the watch's callback saw, once per call: the change count then, the clipboard's text
// read there as the listener's examination reads it, and whether GTK was still emitting the
// owner-change signal (the callback must run after it, from the event loop).
struct Seen {
  uint64_t count;
  std::string text;
  bool insideOwnerChange;
};

// True while a signal of the clipboard's object is being emitted, owner-change among them.
bool InsideOwnerChange() {
  return g_signal_get_invocation_hint(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD)) != nullptr;
}

class ClipboardWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!XClip::Available(why)) GTEST_SKIP() << why;
  }

  std::unique_ptr<ClipboardWatch> Start(
      ClipboardWatchMode mode, std::vector<Seen>& seen,
      std::chrono::milliseconds interval = kClipboardPollInterval) {
    auto watch = std::make_shared<ClipboardWatch*>(nullptr);
    std::unique_ptr<ClipboardWatch> started = StartClipboardWatch(
        mode,
        [watch, &seen] {
          const bool inside = InsideOwnerChange();
          seen.push_back({(*watch)->GetChangeCount(), ReadClipboardText(), inside});
        },
        interval);
    *watch = started.get();
    return started;
  }

  // Copies with xclip and waits for the watch's next call.
  void CopyAndWait(const std::string& bytes, const std::string& target, std::vector<Seen>& seen) {
    const size_t before = seen.size();
    ASSERT_TRUE(m_xclip.Copy(bytes, target));
    ASSERT_TRUE(PumpUntil([&] { return seen.size() > before; })) << "no change seen";
  }

  XClip m_xclip;
};

TEST_F(ClipboardWatchTest, NotifiesOncePerCopy) {
  ASSERT_TRUE(ClipboardCanNotify()) << "the X server offers no selection notification";
  std::vector<Seen> seen;
  std::unique_ptr<ClipboardWatch> watch = Start(ClipboardWatchMode::Notify, seen);
  ASSERT_NE(watch, nullptr);
  EXPECT_EQ(watch->GetMode(), ClipboardWatchMode::Notify);
  EXPECT_TRUE(watch->IsReady());
  EXPECT_EQ(watch->GetChangeCount(), 0u);

  CopyAndWait("http://www.example.test/", "UTF8_STRING", seen);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].count, 1u);
  EXPECT_EQ(seen[0].text, "http://www.example.test/");

  // The same text again is a new content.
  CopyAndWait("http://www.example.test/", "UTF8_STRING", seen);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].count, 2u);
  EXPECT_EQ(seen[1].text, "http://www.example.test/");

  // Content without text is noticed too, and reads as no text.
  CopyAndWait(kPngBytes, "image/png", seen);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].count, 3u);
  EXPECT_EQ(seen[2].text, "");

  // The program's own copy is a copy like any other.
  ASSERT_TRUE(SetClipboardText("own text"));
  ASSERT_TRUE(PumpUntil([&] { return seen.size() > 3; })) << "own copy not seen";
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[3].count, 4u);
  EXPECT_EQ(seen[3].text, "own text");
  EXPECT_EQ(watch->GetChangeCount(), 4u);
  for (const Seen& s : seen) EXPECT_FALSE(s.insideOwnerChange) << s.text;

  // A watch that has ended calls nothing: the next copy reaches only a new watch.
  watch.reset();
  std::vector<Seen> later;
  std::unique_ptr<ClipboardWatch> second = Start(ClipboardWatchMode::Notify, later);
  CopyAndWait("after the end", "UTF8_STRING", later);
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_EQ(later.size(), 1u);
}

TEST_F(ClipboardWatchTest, PollingSeesChangedTexts) {
  ASSERT_TRUE(m_xclip.Copy("before the start"));
  ASSERT_TRUE(PumpUntil([] { return ReadClipboardText() == "before the start"; }));

  std::vector<Seen> seen;
  std::unique_ptr<ClipboardWatch> watch =
      Start(ClipboardWatchMode::Poll, seen, std::chrono::milliseconds(50));
  ASSERT_NE(watch, nullptr);
  EXPECT_EQ(watch->GetMode(), ClipboardWatchMode::Poll);
  ASSERT_TRUE(PumpUntil([&] { return watch->IsReady(); }));
  // The text present at the start is no change.
  EXPECT_EQ(watch->GetChangeCount(), 0u);

  CopyAndWait("www.example.test/", "UTF8_STRING", seen);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].count, 1u);
  EXPECT_EQ(seen[0].text, "www.example.test/");

  // The same text again cannot be told from no copy; the next different text can.
  ASSERT_TRUE(m_xclip.Copy("www.example.test/"));
  CopyAndWait("/photos/pic01.JPG", "UTF8_STRING", seen);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].count, 2u);
  EXPECT_EQ(seen[1].text, "/photos/pic01.JPG");

  // Content without text reads as an empty text, which differs from the last one.
  CopyAndWait(kPngBytes, "image/png", seen);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].text, "");
  EXPECT_EQ(watch->GetChangeCount(), 3u);
}

TEST_F(ClipboardWatchTest, OwnTextReadByAnotherProgram) {
  std::string text;
  ASSERT_TRUE(SetClipboardText("http://example.test/a b?c=\xC3\xA9"));
  ASSERT_TRUE(m_xclip.Read(text));
  EXPECT_EQ(text, "http://example.test/a b?c=\xC3\xA9");

  // Bytes that are not UTF-8 are refused and leave the clipboard as it was; their copy text
  // goes on.
  const std::string raw = "http://example.test/caf\xE9.jpg";
  EXPECT_FALSE(SetClipboardText(raw));
  ASSERT_TRUE(m_xclip.Read(text));
  EXPECT_EQ(text, "http://example.test/a b?c=\xC3\xA9");
  ASSERT_TRUE(SetClipboardText(EscapeInvalidUtf8(raw)));
  ASSERT_TRUE(m_xclip.Read(text));
  EXPECT_EQ(text, "http://example.test/caf%E9.jpg");
}

}  // namespace
