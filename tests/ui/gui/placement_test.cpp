// Where the frame opens, what it stores at close, and the splitter's first height.
#include <gtk/gtk.h>
#include <wx/display.h>
#include <wx/splitter.h>
#include <wx/weakref.h>

#include <cstdlib>
#include <string>

#include "frame_fixture.h"

namespace {

using PlacementTest = FrameTest;

// The rectangle a frame of the same kind gets when nothing places it.
wxRect DefaultPlacement() {
  auto* probe = new wxFrame(nullptr, wxID_ANY, "probe");
  probe->Show();
  PumpUntil([probe] { return probe->IsShownOnScreen(); });
  const wxRect r = probe->GetRect();
  wxWeakRef<wxFrame> alive(probe);
  probe->Destroy();
  PumpUntil([&] { return !alive; });
  return r;
}

TEST_F(PlacementTest, FourNumbersPlaceTheFrameAndCloseStoresItsRectangle) {
  SetProfile("Settings", "Window", "0,0,800,600");
  Start();
  EXPECT_EQ(Frame()->GetRect(), wxRect(0, 0, 800, 600));
  ASSERT_TRUE(CloseAndEnd());
  EXPECT_EQ(Stored("Settings", "Window"), "0,0,800,600");
}

TEST_F(PlacementTest, AnythingButFourNumbersLeavesTheDefaultPlacement) {
  const wxRect defaults = DefaultPlacement();
  for (const char* text : {"10,20,300", "", "a,b,c,d", "10,20,0,300"}) {
    SetProfile("Settings", "Window", text);
    Start();
    // The library's default rectangle, grown to the frame's minimum.
    wxSize size = defaults.GetSize();
    size.IncTo(Frame()->GetMinSize());
    EXPECT_EQ(Frame()->GetRect(), wxRect(defaults.GetPosition(), size)) << '"' << text << '"';
    ASSERT_TRUE(CloseAndEnd());
  }
}

TEST_F(PlacementTest, ARectangleOnNoDisplayKeepsItsSizeAtTheDefaultPosition) {
  const wxRect defaults = DefaultPlacement();
  SetProfile("Settings", "Window", "5000,5000,640,480");
  Start();
  const wxRect r = Frame()->GetRect();
  EXPECT_EQ(r.GetSize(), wxSize(640, 480));
  EXPECT_EQ(r.GetPosition(), defaults.GetPosition());
  EXPECT_NE(wxDisplay::GetFromWindow(Frame()), wxNOT_FOUND);
}

TEST_F(PlacementTest, SplitterOpensAtTheStoredHeightAndAResizedWindowKeepsTheShare) {
  SetProfile("Settings", "Window", "0,0,800,600");
  SetProfile("Settings", "SplitterHeight", "250");
  Start();
  wxSplitterWindow* splitter = Frame()->GetSplitter();
  EXPECT_TRUE(splitter->IsSplit());
  EXPECT_EQ(splitter->GetSplitMode(), wxSPLIT_HORIZONTAL);
  EXPECT_EQ(splitter->GetSashPosition(), 250);
  EXPECT_EQ(splitter->GetWindow1(), Frame()->GetSessionView());
  EXPECT_EQ(splitter->GetWindow2(), Frame()->GetLogView());
  EXPECT_EQ(Frame()->GetSessionView()->GetSize().y, 250);
  const int before = splitter->GetClientSize().y;
  Frame()->SetSize(0, 0, 800, 700);
  ASSERT_TRUE(PumpUntil([&] { return splitter->GetClientSize().y == before + 100; }));
  EXPECT_NEAR(splitter->GetSashPosition(), 250.0 * (before + 100) / before, 1);
  // Moving the sash is never stored.
  splitter->SetSashPosition(180);
  ASSERT_TRUE(CloseAndEnd());
  EXPECT_EQ(Stored("Settings", "SplitterHeight"), "250");
}

TEST_F(PlacementTest, AFirstStartOpensAtLeast900By600WithTheSessionPaneAThird) {
  Start();
  const wxRect area = wxDisplay(0u).GetClientArea();
  ASSERT_GE(area.width, 900);
  ASSERT_GE(area.height, 600);
  const wxRect r = Frame()->GetRect();
  EXPECT_GE(r.width, 900);
  EXPECT_GE(r.height, 600);
  EXPECT_TRUE(area.Contains(r)) << r.x << "," << r.y << " " << r.width << "x" << r.height;
  wxSplitterWindow* splitter = Frame()->GetSplitter();
  EXPECT_NEAR(splitter->GetSashPosition(), splitter->GetClientSize().y / 3.0, 2);
}

// A window made tiny and large again: the toolbar shows every tool without its overflow arrow,
// the status bar's first pane keeps a useful width, and both panes come back at their shares.
TEST_F(PlacementTest, AShrunkWindowKeepsItsBarsAndItsPanesShares) {
  SetProfile("Settings", "Window", "0,0,900,600");
  Start();
  wxSplitterWindow* splitter = Frame()->GetSplitter();
  const double share =
      static_cast<double>(splitter->GetSashPosition()) / splitter->GetClientSize().y;
  Frame()->SetSize(0, 0, 320, 160);
  PumpUntil([] { return Frame()->GetSize() != wxSize(900, 600); });
  Pump();
  const wxSize small = Frame()->GetSize();
  EXPECT_GT(small.x, 320);
  EXPECT_GT(small.y, 160);
  EXPECT_GE(Frame()->GetSessionView()->GetSize().y, Frame()->FromDIP(80));
  EXPECT_GE(Frame()->GetLogView()->GetSize().y, Frame()->FromDIP(80));
  // GTK's toolbar hides the tools it has no room for behind an arrow: its natural width must fit.
  GtkWidget* toolbar = Frame()->GetToolBar()->GetHandle();
  int minimum = 0, natural = 0;
  gtk_widget_get_preferred_width(toolbar, &minimum, &natural);
  EXPECT_GE(gtk_widget_get_allocated_width(toolbar), natural);
  wxRect first, totals;
  ASSERT_TRUE(Frame()->GetStatusBar()->GetFieldRect(0, first));
  ASSERT_TRUE(Frame()->GetStatusBar()->GetFieldRect(2, totals));
  EXPECT_GE(first.width, totals.width);

  Frame()->SetSize(0, 0, 900, 600);
  ASSERT_TRUE(PumpUntil([] { return Frame()->GetSize() == wxSize(900, 600); }));
  Pump();
  EXPECT_NEAR(splitter->GetSashPosition(), share * splitter->GetClientSize().y, 2);
}

// Under a window manager the frame has decorations; what close stores and what start restores
// must be the same rectangle run after run.
class WindowManagerTest : public FrameTest {
 protected:
  // One window manager for the suite, there before the first frame as on a desktop.
  static void SetUpTestSuite() {
    if (s_nStarts == 0) s_wm = new WindowManager();
  }
  static void TearDownTestSuite() {
    delete s_wm;
    s_wm = nullptr;
  }
  void SetUp() override {
    FrameTest::SetUp();
    // The library decides once per process whether to wait for the decorations' size before
    // showing a window; frames shown here without a window manager already decided against it.
    if (!s_wm) GTEST_SKIP() << "run these in a process of their own (ctest's ui_gui_wm does)";
    std::string why;
    if (!s_wm->Running(why)) GTEST_SKIP() << "no window manager: " << why;
  }
  static inline WindowManager* s_wm = nullptr;
};

TEST_F(WindowManagerTest, StoredRectangleDoesNotDriftFromRunToRun) {
  SetProfile("Settings", "Window", "100,120,700,500");
  std::vector<std::string> stored;
  for (int run = 0; run < 3; ++run) {
    StartManaged();
    if (run == 0) {
      const std::vector<long> extents = FrameExtents(*Frame());
      std::cout << "[ decorations ] left " << extents[0] << " right " << extents[1] << " top "
                << extents[2] << " bottom " << extents[3] << "\n";
    }
    ASSERT_TRUE(CloseAndEnd());
    stored.push_back(Stored("Settings", "Window"));
  }
  EXPECT_EQ(stored[0], "100,120,700,500");
  EXPECT_EQ(stored[1], stored[0]);
  EXPECT_EQ(stored[2], stored[0]);
}

TEST_F(WindowManagerTest, CloseWhileIconisedKeepsTheStoredValue) {
  SetProfile("Settings", "Window", "100,120,700,500");
  StartManaged();
  Frame()->SetSize(200, 150, 640, 480);
  Frame()->Iconize(true);
  ASSERT_TRUE(PumpUntil([] { return Frame()->IsIconized(); }));
  ASSERT_TRUE(CloseAndEnd());
  EXPECT_EQ(Stored("Settings", "Window"), "100,120,700,500");
}

}  // namespace
