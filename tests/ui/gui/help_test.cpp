// The user guide: F1 (ID_HELP, also the "?" button) and "Help Topics" show it in the run's
// language; where none was shipped the help commands stay disabled and the status bar gives no
// hint to press F1.
#include <wx/textctrl.h>

#include "frame_fixture.h"
#include "sheets/field_validators.h"
#include "ui/user_guide.h"

namespace {

class HelpTest : public FrameTest {
 protected:
  static wxTopLevelWindow* GuideWindow();
};

// The guide's window, once it is open.
wxTopLevelWindow* HelpTest::GuideWindow() {
  for (wxWindow* w : wxTopLevelWindows) {
    if (w != Frame() && w->IsShown() && dynamic_cast<wxFrame*>(w)) {
      return dynamic_cast<wxTopLevelWindow*>(w);
    }
  }
  return nullptr;
}

std::string GuideText(wxTopLevelWindow* window) {
  for (wxWindow* child : window->GetChildren()) {
    if (auto* box = dynamic_cast<wxTextCtrl*>(child)) return ToUtf8(box->GetValue());
  }
  return {};
}

TEST_F(HelpTest, F1AndHelpTopicsShowTheUserGuideInTheLanguage) {
  Start();
  EXPECT_TRUE(UpdateState(ID_HELP).first);
  EXPECT_TRUE(UpdateState(ID_HELP_FINDER).first);
  RunCommand(ID_HELP);
  ASSERT_TRUE(PumpUntil([] { return GuideWindow() != nullptr; })) << "no guide window";
  wxTopLevelWindow* guide = GuideWindow();
  const std::string text = GuideText(guide);
  EXPECT_EQ(text.rfind(InLanguage("## The desktop program", "## Skrivebordsprogrammet"), 0), 0u)
      << text.substr(0, 80);
  EXPECT_NE(text.find(InLanguage("## Where settings live", "## Hvor indstillingerne ligger")),
            std::string::npos);
  EXPECT_EQ(text.find("## The command line"), std::string::npos);
  EXPECT_EQ(ToUtf8(guide->GetTitle()), InLanguage("Netgarner Help", "Hjælp til Netgarner"));
  // Help Topics brings the same window back.
  RunCommand(ID_HELP_FINDER);
  Pump();
  EXPECT_EQ(GuideWindow(), guide);
  guide->Close();
}

TEST_F(HelpTest, WithoutAGuideTheHelpCommandsAreDisabledAndNoHintIsShown) {
  SetUserGuideFolder(m_sandbox.Path().string());  // holds no guide
  Start();
  SetUserGuideFolder("");
  EXPECT_FALSE(UpdateState(ID_HELP).first);
  EXPECT_FALSE(UpdateState(ID_HELP_FINDER).first);
  EXPECT_EQ(ToUtf8(Frame()->GetStatusBar()->GetStatusText(0)), "");
}

}  // namespace
