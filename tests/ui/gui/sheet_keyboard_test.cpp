// The sheets from the keyboard: a caption's mnemonic moves the focus to its control, no two
// mnemonics of a page (with the sheet's buttons) share a key, Enter on the image count's
// up-down control presses OK, and turning to Target Path puts the focus in the path box.
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include <map>

#include "sheet_fixture.h"
#include "sheets/field_rules.h"
#include "sheets/image_prop.h"
#include "sheets/target_prop.h"

namespace {

// The mnemonic keys of the page's captions, check boxes and buttons, with their texts.
void CollectMnemonics(wxWindow* parent, std::multimap<char, std::string>& keys) {
  for (wxWindow* child : parent->GetChildren()) {
    if (dynamic_cast<wxStaticText*>(child) || dynamic_cast<wxCheckBox*>(child) ||
        dynamic_cast<wxButton*>(child)) {
      const std::string label = ToUtf8(child->GetLabel());
      if (const char key = MnemonicKey(label)) keys.insert({key, label});
    }
    CollectMnemonics(child, keys);
  }
}

// The windows of a sizer tree in layout order.
void LayoutOrder(wxSizer* sizer, std::vector<wxWindow*>& windows) {
  if (!sizer) return;
  for (wxSizerItem* item : sizer->GetChildren()) {
    if (item->IsWindow()) {
      windows.push_back(item->GetWindow());
    } else if (item->IsSizer()) {
      LayoutOrder(item->GetSizer(), windows);
    }
  }
}

class SheetKeyboardTest : public SheetTest {
 protected:
  // Every page of the sheet, each with the sheet's own buttons.
  static void ExpectUniqueMnemonics(CSessionSheet& sheet) {
    std::multimap<char, std::string> buttons;
    for (int id : {wxID_OK, wxID_CANCEL}) {
      if (wxWindow* b = sheet.FindWindow(id)) {
        if (const char key = MnemonicKey(ToUtf8(b->GetLabel()))) {
          buttons.insert({key, ToUtf8(b->GetLabel())});
        }
      }
    }
    for (size_t i = 0; i < sheet.GetPageCount(); ++i) {
      std::multimap<char, std::string> keys = buttons;
      CollectMnemonics(sheet.GetPage(i), keys);
      for (auto it = keys.begin(); it != keys.end(); ++it) {
        auto next = std::next(it);
        if (next != keys.end() && next->first == it->first) {
          ADD_FAILURE() << ToUtf8(sheet.GetPage(i)->GetCaption()) << ": \"" << it->second
                        << "\" and \"" << next->second << "\" share Alt+" << it->first;
        }
      }
    }
  }
  // Without a window manager the keyboard goes to the window under the pointer.
  static void PointAt(wxWindow& window) {
    window.Raise();
    wxUIActionSimulator sim;
    const wxRect r = window.GetScreenRect();
    sim.MouseMove(r.x + r.width / 2, r.y + 8);
    Pump();
  }
  // A click on the page's tab, found along the tab row.
  static void ClickTab(CSessionSheet& sheet, int page) {
    wxBookCtrlBase* book = sheet.GetBookCtrl();
    for (int y = 4; y < 40; y += 6) {
      for (int x = 2; x < book->GetClientSize().x; x += 4) {
        if (book->HitTest(wxPoint(x, y)) == page) {
          FrameTest::Click(book->ClientToScreen(wxPoint(x, y)));
          Pump();
          return;
        }
      }
    }
    ADD_FAILURE() << "no tab " << page;
  }
  static void Key(int key, int modifiers = wxMOD_NONE) {
    wxUIActionSimulator sim;
    sim.Char(key, modifiers);
    Pump();
  }
};

TEST_F(SheetKeyboardTest, NoTwoMnemonicsOfAPageShareAKey) {
  WithCommand(ID_FILE_NEWHTMLSCAN, [&](CSessionSheet& sheet) {
    ExpectUniqueMnemonics(sheet);
    PressCancel(sheet);
  });
  WithCommand(ID_FILE_NEWIMAGESCAN, [&](CSessionSheet& sheet) {
    ExpectUniqueMnemonics(sheet);
    PressCancel(sheet);
  });
  WithCommand(ID_VIEW_PREFERENCES, [&](CSessionSheet& sheet) {
    ExpectUniqueMnemonics(sheet);
    PressCancel(sheet);
  });
}

// A box without a caption before it cannot be told apart from its neighbours (nor reached by a
// mnemonic): every text box follows its caption or its check box.
TEST_F(SheetKeyboardTest, EveryTextBoxHasACaption) {
  WithCommand(ID_VIEW_PREFERENCES, [&](CSessionSheet& sheet) {
    for (size_t i = 0; i < sheet.GetPageCount(); ++i) {
      std::vector<wxWindow*> windows;
      LayoutOrder(sheet.GetPage(i)->GetSizer(), windows);
      for (size_t j = 0; j < windows.size(); ++j) {
        if (!dynamic_cast<wxTextCtrl*>(windows[j])) continue;
        const bool captioned = j > 0 && (dynamic_cast<wxStaticText*>(windows[j - 1]) ||
                                         dynamic_cast<wxCheckBox*>(windows[j - 1]));
        EXPECT_TRUE(captioned) << ToUtf8(sheet.GetPage(i)->GetCaption()) << ": box "
                               << windows[j]->GetId();
      }
    }
    PressCancel(sheet);
  });
}

TEST_F(SheetKeyboardTest, ACaptionsMnemonicMovesTheFocusToItsControl) {
  WithNewHtmlScan("http://127.0.0.1:9/a.html", [&](CSessionSheet& sheet) {
    ASSERT_TRUE(Turn(sheet, 1));
    wxWindow* page = sheet.GetPage(1);
    auto* level = Control<wxTextCtrl>(page, CTargetProp::IDC_LEVEL);
    auto* retries = Control<wxTextCtrl>(page, CTargetProp::IDC_RETRIES);
    PointAt(sheet);
    Key(DanishRun() ? 'd' : 'l', wxMOD_ALT);
    EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == level; }));
    Key(DanishRun() ? 'p' : 'r', wxMOD_ALT);
    EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == retries; }));
    PressCancel(sheet);
  });
}

TEST_F(SheetKeyboardTest, ClickingTheTargetPathTabPutsTheFocusInThePathBox) {
  WithNewHtmlScan("http://127.0.0.1:9/a.html", [&](CSessionSheet& sheet) {
    PointAt(sheet);
    auto* path = Control<wxTextCtrl>(sheet.GetPage(1), CTargetProp::IDC_PATH);
    // Twice: the first showing of the page and a later one.
    for (int round = 0; round < 2; ++round) {
      ClickTab(sheet, 1);
      ASSERT_TRUE(PumpUntil([&] { return Selection(sheet) == 1; })) << round;
      EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == path; })) << round;
      ClickTab(sheet, 0);
      ASSERT_TRUE(PumpUntil([&] { return Selection(sheet) == 0; })) << round;
    }
    PressCancel(sheet);
  });
}

TEST_F(SheetKeyboardTest, EnterOnTheImageCountsUpDownControlPressesOk) {
  const size_t before = Sessions().size();
  WithNewImageScan("http://127.0.0.1:9/img001.jpg", [&](CSessionSheet& sheet) {
    auto* spin = Control<wxSpinButton>(sheet.GetPage(0), CImageProp::IDC_SPIN);
    Spin(spin, 4);
    PointAt(sheet);
    spin->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == spin; }));
    Key(WXK_RETURN);
    PumpUntil([&] { return !sheet.IsModal(); });
    EXPECT_FALSE(sheet.IsModal()) << "Enter did not close the sheet";
  });
  EXPECT_EQ(Sessions().size(), before + 1);
}

}  // namespace
