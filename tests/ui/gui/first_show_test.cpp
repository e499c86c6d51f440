// The program's first frame under a window manager, started as the program starts it: GTK has
// nothing to complain about (no critical or warning line) while it comes up.
#include <glib.h>
#include <gmock/gmock.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame_fixture.h"

namespace {

// Records GTK's critical and warning messages while it lives; everything still goes on to the
// default writer. GTK sends some of them through g_log and some through the structured log: both
// end at the process's one log writer, installed for the run by the first recorder.
class GtkMessageRecorder {
 public:
  GtkMessageRecorder() {
    static const bool installed = [] {
      g_log_set_writer_func(&GtkMessageRecorder::Write, nullptr, nullptr);
      return true;
    }();
    (void)installed;
    s_pActive = this;
  }
  ~GtkMessageRecorder() { s_pActive = nullptr; }
  GtkMessageRecorder(const GtkMessageRecorder&) = delete;
  GtkMessageRecorder& operator=(const GtkMessageRecorder&) = delete;

  const std::vector<std::string>& Messages() const { return m_messages; }

 private:
  static GLogWriterOutput Write(GLogLevelFlags level, const GLogField* fields, gsize count,
                                gpointer) {
    if (s_pActive && (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING))) {
      std::string domain;
      std::string message;
      for (gsize i = 0; i < count; ++i) {
        const char* text = static_cast<const char*>(fields[i].value);
        const std::string value =
            fields[i].length < 0 ? std::string(text) : std::string(text, fields[i].length);
        if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0) domain = value;
        if (std::strcmp(fields[i].key, "MESSAGE") == 0) message = value;
      }
      if (domain == "Gtk") {
        const char* kind = (level & G_LOG_LEVEL_CRITICAL) ? "Gtk-CRITICAL: " : "Gtk-WARNING: ";
        s_pActive->m_messages.push_back(kind + message);
      }
    }
    return g_log_writer_default(level, fields, count, nullptr);
  }

  static inline GtkMessageRecorder* s_pActive = nullptr;
  std::vector<std::string> m_messages;
};

// The library shows the first window of a process only once the window manager has told it the
// decorations' size, and later windows with the size it learnt then: these run in a process of
// their own (ctest's ui_gui_wm_start), with openbox there before any frame.
class FirstShowWindowManagerTest : public FrameTest {
 protected:
  static void SetUpTestSuite() { s_wm = new WindowManager(); }
  static void TearDownTestSuite() {
    delete s_wm;
    s_wm = nullptr;
  }
  void SetUp() override {
    FrameTest::SetUp();
    if (s_nStarts > 0) GTEST_SKIP() << "run these in a process of their own";
    std::string why;
    if (!s_wm->Running(why)) GTEST_SKIP() << "no window manager: " << why;
  }
  static inline WindowManager* s_wm = nullptr;
};

TEST_F(FirstShowWindowManagerTest, AFirstStartPrintsNoGtkWarnings) {
  GtkMessageRecorder recorder;
  // Until the frame's rectangle has stayed put for a while: its first layouts are done.
  ASSERT_NO_FATAL_FAILURE(StartManaged());
  EXPECT_THAT(recorder.Messages(), testing::IsEmpty());
}

}  // namespace
