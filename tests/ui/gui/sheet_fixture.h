// The property sheets under test: the program runs with a profile and an ini file of the test's
// own, a hook lets each sheet show and runs the test's steps inside its modal loop, and small
// helpers set a control and send the event the user's action would.
#pragma once

#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/session_manager.h"
#include "frame_fixture.h"
#include "settings/ini_file.h"
#include "sheets/field_validators.h"
#include "sheets/session_sheet.h"
#include "sheets/sheet_page.h"
#include "sheets/source_rules.h"
#include "sheets/target_rules.h"

class SheetTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    // The process-wide memories of the pages start empty in every test.
    ClearRecentDownloadPaths();
    TheFolderNameMemory().Reset();
    LastHtmlLogin() = {};
    LastImageLogin() = {};
    m_ini = m_sandbox.Write("Netgarner.ini", "").string();
    SetIniPath(m_ini);
    Start();
    // Nothing is admitted, so no session fetches from the network.
    Doc().m_globals.Threads = 0;
  }
  void TearDown() override {
    FrameTest::TearDown();
    SetIniPath("");
  }

  void WriteIni(const std::string& text) { m_sandbox.Write("Netgarner.ini", text); }

  // open runs a command that shows a sheet and returns once it has closed; steps run inside the
  // sheet's modal loop. A sheet the steps leave open fails the test and is cancelled.
  void WithSheet(const std::function<void()>& open,
                 const std::function<void(CSessionSheet&)>& steps) {
    bool ran = false;
    m_boxes.onDialog = [&](wxDialog* dialog) {
      auto* sheet = dynamic_cast<CSessionSheet*>(dialog);
      if (!sheet) return;
      wxTheApp->CallAfter([&, sheet] {
        ran = true;
        PumpUntil([sheet] { return sheet->IsShownOnScreen(); });
        steps(*sheet);
        if (sheet->IsModal()) {
          ADD_FAILURE() << "the steps left the sheet open";
          sheet->EndModal(wxID_CANCEL);
        }
      });
    };
    open();
    m_boxes.onDialog = nullptr;
    EXPECT_TRUE(ran) << "no sheet was shown";
  }
  void WithCommand(int32_t id, const std::function<void(CSessionSheet&)>& steps) {
    WithSheet([id] { RunCommand(id); }, steps);
  }
  void WithNewHtmlScan(const std::string& url, const std::function<void(CSessionSheet&)>& steps,
                       const std::string& user = "", const std::string& password = "") {
    const CDoc::ScanSource source{url, user, password};
    WithSheet([&] { Doc().OnNewHtmlScan(&source); }, steps);
  }
  void WithNewImageScan(const std::string& url, const std::function<void(CSessionSheet&)>& steps) {
    const CDoc::ScanSource source{url, "", ""};
    WithSheet([&] { Doc().OnNewImageScan(&source); }, steps);
  }

  // The scheduler's sessions, waiting, running and finished.
  static std::vector<CSession*> Sessions() {
    CSessionManager::SessionList list;
    CSessionManager::Guard lock(Doc().m_manager.m_cs);
    Doc().m_manager.Snapshot(list);
    return list;
  }

  // ---- acting on a sheet ----

  static void Press(CSessionSheet& sheet, int id) {
    wxWindow* button = sheet.FindWindow(id);
    ASSERT_NE(button, nullptr) << id;
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
    Pump();
  }
  static void PressOk(CSessionSheet& sheet) { Press(sheet, wxID_OK); }
  static void PressCancel(CSessionSheet& sheet) { Press(sheet, wxID_CANCEL); }
  // Turns to a page as a click on its tab does; false when the change was refused.
  static bool Turn(CSessionSheet& sheet, size_t page) {
    sheet.GetBookCtrl()->SetSelection(page);
    Pump();
    return sheet.GetBookCtrl()->GetSelection() == static_cast<int>(page);
  }
  static int Selection(CSessionSheet& sheet) { return sheet.GetBookCtrl()->GetSelection(); }

  template <typename T>
  static T* Control(wxWindow* page, int id) {
    T* control = dynamic_cast<T*>(page->FindWindow(id));
    EXPECT_NE(control, nullptr) << "no control " << id;
    return control;
  }
  static std::string Text(wxTextCtrl* box) { return ToUtf8(box->GetValue()); }
  static std::string Label(wxStaticText* text) { return ToUtf8(text->GetLabel()); }
  // Sets the text as typing would, with its change event.
  static void Type(wxTextCtrl* box, const std::string& text) {
    box->SetValue(FromUtf8(text));
    Pump();
  }
  static void Click(wxCheckBox* box, bool on) {
    box->SetValue(on);
    wxCommandEvent click(wxEVT_CHECKBOX, box->GetId());
    click.SetEventObject(box);
    click.SetInt(on ? 1 : 0);
    box->ProcessWindowEvent(click);
  }
  static void Choose(wxChoice* list, int index) {
    list->SetSelection(index);
    wxCommandEvent choose(wxEVT_CHOICE, list->GetId());
    choose.SetEventObject(list);
    choose.SetInt(index);
    list->ProcessWindowEvent(choose);
  }
  // Arrow steps on an up-down control (negative: down), each with the control's own clamp.
  static void Spin(wxSpinButton* spin, int steps) {
    const int direction = steps < 0 ? -1 : 1;
    for (int i = 0; i != steps; i += direction) {
      int position = spin->GetValue() + direction;
      position = std::max(spin->GetMin(), std::min(spin->GetMax(), position));
      spin->SetValue(position);
      wxSpinEvent event(wxEVT_SPIN, spin->GetId());
      event.SetEventObject(spin);
      event.SetPosition(position);
      spin->ProcessWindowEvent(event);
    }
  }

  // The boxes the pages showed since the last call, as their texts.
  std::vector<std::string> TakeBoxes() {
    std::vector<std::string> texts;
    for (size_t i = m_nBoxesSeen; i < m_boxes.Boxes().size(); ++i) {
      texts.push_back(m_boxes.Boxes()[i].message);
    }
    m_nBoxesSeen = m_boxes.Boxes().size();
    return texts;
  }
  const SeenBox& LastBox() const { return m_boxes.Boxes().back(); }

  // A picture for review, per language run.
  static void Shot(CSessionSheet& sheet, const std::string& name) {
    sheet.Raise();
    sheet.Refresh();
    sheet.Update();
    // GTK's theme fades a control into its enabled or focused look over a few hundred
    // milliseconds; the picture waits for the fade (it is for review, never for an assertion).
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    PumpUntil([until] { return std::chrono::steady_clock::now() >= until; });
    const char* lang = std::getenv("LANG");
    const std::string suffix = lang && std::string(lang).rfind("da", 0) == 0 ? "_da" : "_en";
    SaveScreenshot("sheet_" + name + suffix);
  }

  BoxAnswerer m_boxes{wxID_OK};
  size_t m_nBoxesSeen = 0;
  std::string m_ini;
};
