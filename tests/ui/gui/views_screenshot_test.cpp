// Pictures of the frame during a crawl of the sample site in examples/, in each of the three
// modes of the log view, for review (are the icons legible at 16 pixels, do the columns fit?).
#include <wx/image.h>
#include <wx/imaglist.h>
#include <wx/toolbar.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/states.h"
#include "frame_fixture.h"
#include "ui/state_icons.h"

namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class ViewsScreenshotTest : public FrameTest {
 protected:
  // Every file of the sample site, with one picture per album held after its first blocks, so
  // that each crawl stays in a transfer while the pictures are taken.
  void ServeExamples() {
    const std::filesystem::path root = NG_EXAMPLES_DIR;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file()) continue;
      const std::string path = "/" + std::filesystem::relative(entry.path(), root).generic_string();
      Reply reply;
      reply.body = ReadFile(entry.path());
      const bool png = entry.path().extension() == ".png";
      reply.headers = {{"Content-Type", png ? "image/png" : "text/html"}};
      if (path.find("02.png") != std::string::npos) reply.stallAfter = reply.body.size() / 2;
      m_server.Route(path, reply);
    }
  }

  // An HTML Scan as the demo runs one: links into the albums' folders are followed.
  CRefHolder<CSession> Crawl(const std::string& path) {
    NewSessionRequest request;
    request.url = m_server.Url(path);
    const std::string folder = (m_sandbox.Path() / "download").string();
    request.userValues = [folder](CSession& s) {
      s.m_settings.DownloadPath = folder;
      s.m_settings.PreventOutsideURL = false;
      s.m_settings.DownloadLevel = 3;  // the start page, the albums, their pictures
      s.m_settings.Connections = 1;    // each session held at one stall
    };
    return Doc().NewSession(request);
  }

  TestServer m_server;
};

// The frame as a first start opens it (no profile) and at its minimum size.
TEST_F(ViewsScreenshotTest, TheFrameAtItsFirstStartAndAtItsMinimumSize) {
  const std::string suffix = DanishRun() ? "_da" : "_en";
  Start();
  WaitForToolStates();
  SaveScreenshot("first_start" + suffix);
  Frame()->SetSize(Frame()->GetPosition().x, Frame()->GetPosition().y, 100, 100);
  ASSERT_TRUE(PumpUntil([] { return Frame()->GetSize() == Frame()->GetMinSize(); }));
  // Drawn at the new size: the toolkit's own layout runs on later rounds (for review only).
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
  PumpUntil([until] { return std::chrono::steady_clock::now() >= until; });
  Frame()->Refresh();
  Frame()->Update();
  Pump();
  SaveScreenshot("minimum" + suffix);
}

TEST_F(ViewsScreenshotTest, TheFrameDuringACrawlInEachMode) {
  ASSERT_TRUE(std::filesystem::is_directory(NG_EXAMPLES_DIR)) << NG_EXAMPLES_DIR;
  SetProfile("Settings", "Window", "30,30,820,560");
  SetProfile("Settings", "SplitterHeight", "150");
  Start();
  const char* lang = std::getenv("LANG");
  const std::string suffix = lang && std::string(lang).rfind("da", 0) == 0 ? "_da" : "_en";
  ServeExamples();
  CSessionView* list = Frame()->GetSessionView();
  CLogView* log = Frame()->GetLogView();

  // One session that ends (the about page and what it links), one held in the city album, and
  // the whole site, held in its first album.
  CRefHolder<CSession> about = Crawl("/about.html");
  ASSERT_TRUE(
      PumpUntil([&] { return about->m_nState.Get() == SessionClosed; }, std::chrono::seconds(30)));
  CRefHolder<CSession> city = Crawl("/gallery/city.html");
  CRefHolder<CSession> site = Crawl("/index.html");
  ASSERT_TRUE(PumpUntil([&] { return m_server.Stalled() == 2; }, std::chrono::seconds(30)));
  ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() == 3; }));
  ASSERT_TRUE(list->SelectSessionForTest(site->m_nId));
  Frame()->Tick();
  list->RefreshSessions(false);
  WaitForToolStates();

  wxToolBar* toolbar = Frame()->GetToolBar();
  for (int32_t mode : {ID_VIEW_LOGS, ID_VIEW_STATUS, ID_VIEW_FILES}) {
    const int texts = log->GetCalls().texts;
    RunCommand(mode);
    ASSERT_GT(log->GetItemCount(), 0) << mode;
    // Drawn: the rows asked for, the toolbar's check following the mode.
    EXPECT_TRUE(PumpUntil(
        [&] { return log->GetCalls().texts > texts && toolbar->GetToolState(WxId(mode)); }));
    Pump();
    const char* name = mode == ID_VIEW_LOGS     ? "views_logs"
                       : mode == ID_VIEW_STATUS ? "views_status"
                                                : "views_files";
    SaveScreenshot(name + suffix);
  }
  m_server.ReleaseStalls();
}

}  // namespace

// The state icons side by side, at their size and four times enlarged, for review.
TEST(StateIconSheet, SavedForReview) {
  const char* dir = std::getenv("NG_SCREENSHOT_DIR");
  if (!dir || !*dir) GTEST_SKIP() << "NG_SCREENSHOT_DIR is not set";
  wxFrame frame(nullptr, wxID_ANY, "icons");
  std::unique_ptr<wxImageList> images(BuildStateImageList(frame));
  const int n = images->GetImageCount();
  wxImage sheet(n * 20 + 4, 20);
  sheet.SetRGB(wxRect(0, 0, sheet.GetWidth(), sheet.GetHeight()), 255, 255, 255);
  for (int i = 0; i < n; ++i) {
    wxImage icon = images->GetBitmap(i).ConvertToImage();
    if (!icon.HasAlpha()) icon.InitAlpha();
    for (int y = 0; y < icon.GetHeight(); ++y) {
      for (int x = 0; x < icon.GetWidth(); ++x) {
        const int a = icon.GetAlpha(x, y);
        auto mix = [a](int c) {
          return static_cast<unsigned char>((c * a + 255 * (255 - a)) / 255);
        };
        sheet.SetRGB(4 + i * 20 + x, 2 + y, mix(icon.GetRed(x, y)), mix(icon.GetGreen(x, y)),
                     mix(icon.GetBlue(x, y)));
      }
    }
  }
  wxImage::AddHandler(new wxPNGHandler);
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(sheet.SaveFile(std::string(dir) + "/state_icons.png", wxBITMAP_TYPE_PNG));
  wxImage large = sheet.Scale(sheet.GetWidth() * 4, sheet.GetHeight() * 4, wxIMAGE_QUALITY_NEAREST);
  EXPECT_TRUE(large.SaveFile(std::string(dir) + "/state_icons_x4.png", wxBITMAP_TYPE_PNG));
}
