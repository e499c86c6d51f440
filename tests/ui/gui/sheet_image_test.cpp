// The Image Path page: the series found in the sample URL, the up-down control and its count,
// the questions on OK, the Properties of a running or removed image scan, and the login memory.
#include "core/document.h"
#include "settings/messages.h"
#include "sheet_fixture.h"
#include "sheets/image_prop.h"
#include "sheets/sheet_message.h"

namespace {

using I = CImageProp;

// Drives the image page (page 0 of the sheet) from inside the modal loop, then checks what the
// scheduler's sessions or the remembered login hold once the sheet has closed. The steps passed to
// WithCommand or WithNewImageScan must end by closing the sheet, or the fixture records a failure.
// The answer set in m_boxes stays in force until it is set again, and TakeBoxes hands out each box
// once, so a check also clears the way for the next. The base fixture leaves Threads at 0, so a
// scan waits unless a test raises the limit and serves its images from m_server.
class ImagePageTest : public SheetTest {
 protected:
  static wxWindow* Page(CSessionSheet& sheet) { return sheet.GetPage(0); }
  static wxTextCtrl* Box(CSessionSheet& sheet, int id) {
    return Control<wxTextCtrl>(Page(sheet), id);
  }
  static std::string Count(CSessionSheet& sheet) {
    return Text(Control<wxTextCtrl>(Page(sheet), I::IDC_COUNT));
  }
  static wxSpinButton* Arrows(CSessionSheet& sheet) {
    return Control<wxSpinButton>(Page(sheet), I::IDC_SPIN);
  }
  // Message texts carry "\r\n" where the boxes show "\n", so the expected text is converted before
  // comparing. Every replacement shortens the text by one character, which guarantees that the
  // loop ends.
  static std::string Message(int32_t id) {
    std::string text = ScreenMessageText(id);
    for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, "\n");
    return text;
  }
  // An image scan the scheduler holds, with its row selected.
  CRefHolder<CSession> SelectedImageScan(const std::string& url, int32_t count) {
    NewSessionRequest request;
    request.type = SessionImageScan;
    request.url = url;
    // The range includes both ends, hence the minus one: img007 with a count of 5 ends at 7 + 5 -
    // 1 = 11.
    request.userValues = [count](CSession& s) { s.m_nImageLast = s.m_nImageFirst + count - 1; };
    CRefHolder<CSession> session = Doc().NewSession(request);
    const int32_t id = session->m_nId;
    // The row has to be in the view before it can be selected, and ID_EDIT_PROPERTIES works on the
    // selected session.
    EXPECT_TRUE(PumpUntil([id] { return Frame()->GetSessionView()->FindSessionRow(id) >= 0; }));
    EXPECT_TRUE(Frame()->GetSessionView()->SelectSessionForTest(id));
    return session;
  }
  TestServer m_server;
};

TEST_F(ImagePageTest, TheSampleGivesItsSeriesAndTheArrowsChooseItsEnd) {
  const std::string sample = "http://www.example.com/gallery/img007.jpg";
  WithCommand(ID_FILE_NEWIMAGESCAN, [&](CSessionSheet& sheet) {
    Type(Box(sheet, I::IDC_URL), sample);
    EXPECT_EQ(Text(Box(sheet, I::IDC_TO)), sample);
    EXPECT_EQ(Count(sheet), "1");
    // The lower limit is the sample's own number, and the upper one is the largest number that
    // fits the three digits of "007". Three steps up go from 7 to 10, which makes 10 - 7 + 1 = 4
    // images, and the name keeps its zero padding.
    EXPECT_EQ(Arrows(sheet)->GetMin(), 7);
    EXPECT_EQ(Arrows(sheet)->GetMax(), 999);
    Spin(Arrows(sheet), 3);
    EXPECT_EQ(Text(Box(sheet, I::IDC_TO)), "http://www.example.com/gallery/img010.jpg");
    EXPECT_EQ(Count(sheet), "4");
    Shot(sheet, "image_series");
    // Ten steps down from 10 reach 7 after three; the other seven are held at the minimum, so the
    // series never ends before it starts.
    Spin(Arrows(sheet), -10);
    EXPECT_EQ(Text(Box(sheet, I::IDC_TO)), sample);
    EXPECT_EQ(Count(sheet), "1");
    // A sample without a number in its last segment: no series, and the page cannot be left.
    Type(Box(sheet, I::IDC_URL), "http://www.example.com/2004/pic.jpg");
    EXPECT_EQ(Text(Box(sheet, I::IDC_TO)), "http://www.example.com/2004/pic.jpg");
    // The refused turn shows its own box. Taking it here means the next TakeBoxes sees only the
    // one that OK brings up.
    EXPECT_FALSE(Turn(sheet, 1));
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{Message(IDS_INVALID_IMAGE_URL)});
    PressOk(sheet);
    EXPECT_TRUE(sheet.IsModal());
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{Message(IDS_INVALID_IMAGE_URL)});
    PressCancel(sheet);
  });
}

TEST_F(ImagePageTest, ATypedCountChoosesTheEndAsTheArrowsDo) {
  const size_t before = Sessions().size();
  WithNewImageScan("http://www.example.com/gallery/img007.jpg", [&](CSessionSheet& sheet) {
    wxTextCtrl* count = dynamic_cast<wxTextCtrl*>(Page(sheet)->FindWindow(I::IDC_COUNT));
    ASSERT_NE(count, nullptr) << "the count is no box to type in";
    ASSERT_TRUE(count->IsEditable());
    Type(count, "25");
    // Counting from 7, the 25th image is 7 + 25 - 1 = 31. The up-down control holds that image
    // number, not the count.
    EXPECT_EQ(Text(Box(sheet, I::IDC_TO)), "http://www.example.com/gallery/img031.jpg");
    EXPECT_EQ(Arrows(sheet)->GetValue(), 31);
    // The arrows go on from the typed count.
    Spin(Arrows(sheet), 1);
    EXPECT_EQ(Count(sheet), "26");
    // Beyond the largest number (999) the count is held there.
    Type(count, "5000");
    Pump();
    // A count of 5000 would end at 5006, past the three digits. The end stops at 999, and the
    // count box is corrected to 999 - 7 + 1 = 993.
    EXPECT_EQ(Text(Box(sheet, I::IDC_TO)), "http://www.example.com/gallery/img999.jpg");
    EXPECT_EQ(Count(sheet), "993");
    Type(count, "40");
    PressOk(sheet);
  });
  ASSERT_EQ(Sessions().size(), before + 1);
  // The last typed count replaces the corrected one: 7 + 40 - 1 = 46.
  EXPECT_EQ(Sessions().back()->m_nImageLast.Get(), 46);
}

TEST_F(ImagePageTest, TheCountIsCappedAtTheQueueLimit) {
  WithNewImageScan("http://www.example.com/x00000001.jpg", [&](CSessionSheet& sheet) {
    // Eight digits would allow numbers up to 99999999, so here the queue limit decides. As the
    // series starts at 1, its last number equals its count, and the maximum can be compared with
    // MaxQueuedEntries directly.
    EXPECT_EQ(Arrows(sheet)->GetMax(), static_cast<int>(MaxQueuedEntries));
    PressCancel(sheet);
  });
}

TEST_F(ImagePageTest, OneOrTwoImagesAskAndNoKeepsTheSheetOpen) {
  const std::string sample = "http://www.example.com/gallery/img007.jpg";
  // No step up leaves one image and one step makes two, the two sizes that bring up the question.
  for (int extra : {0, 1}) {
    WithNewImageScan(sample, [&](CSessionSheet& sheet) {
      Spin(Arrows(sheet), extra);
      // The answer must be set before the press, because the box opens and is answered while Press
      // is still running.
      m_boxes.SetAnswer(wxID_NO);
      PressOk(sheet);
      EXPECT_TRUE(sheet.IsModal()) << extra;
      // A failed ASSERT leaves only this lambda; WithSheet then cancels the sheet that is still
      // open.
      ASSERT_EQ(TakeBoxes(), std::vector<std::string>{Message(IDS_CONFIRM_NO_COUNT)}) << extra;
      EXPECT_EQ(LastBox().style & (wxYES_NO | wxICON_QUESTION), wxYES_NO | wxICON_QUESTION);
      m_boxes.SetAnswer(wxID_YES);
      PressOk(sheet);
      EXPECT_FALSE(sheet.IsModal()) << extra;
      EXPECT_EQ(TakeBoxes().size(), 1u);
    });
  }
  // Three images: OK closes at once.
  WithNewImageScan(sample, [&](CSessionSheet& sheet) {
    Spin(Arrows(sheet), 2);
    PressOk(sheet);
    EXPECT_FALSE(sheet.IsModal());
    EXPECT_TRUE(TakeBoxes().empty());
  });
  std::vector<CSession*> sessions = Sessions();
  ASSERT_EQ(sessions.size(), 3u);
  int32_t lasts = 0;
  // Last minus first is one less than the number of images, so scans of one, two and three images
  // add 0, 1 and 2. A sum does not depend on the order of the list.
  for (CSession* s : sessions) lasts += s->m_nImageLast - s->m_nImageFirst;
  EXPECT_EQ(lasts, 0 + 1 + 2);
}

TEST_F(ImagePageTest, ARunningImageScanShowsItsLastImageAndKeepsItsTemplate) {
  // The stalled reply holds the first image's request open, which keeps the session running for as
  // long as the sheet is examined.
  m_server.Route("/pics/img001.jpg", Stalled("image/jpeg"));
  Doc().m_globals.Threads = 1;
  CRefHolder<CSession> session = SelectedImageScan(m_server.Url("/pics/img001.jpg"), 3);
  ASSERT_TRUE(PumpUntil([&] { return m_server.Stalled() == 1; }));
  ASSERT_EQ(session->m_nState.Get(), SessionRunning);
  const std::string templateUrl = session->m_strUrl.Get();
  WithCommand(ID_EDIT_PROPERTIES, [&](CSessionSheet& sheet) {
    EXPECT_FALSE(Box(sheet, I::IDC_URL)->IsEditable());
    EXPECT_FALSE(Arrows(sheet)->IsEnabled());
    EXPECT_EQ(Text(Box(sheet, I::IDC_TO)), m_server.Url("/pics/img003.jpg"));
    EXPECT_EQ(Count(sheet), "3");
    Shot(sheet, "properties_running_image");
    PressOk(sheet);
  });
  // OK was pressed with the URL box read-only, so neither the template nor the range may be
  // rewritten from what the page displays.
  EXPECT_EQ(session->m_strUrl.Get(), templateUrl);
  EXPECT_EQ(session->m_nImageLast.Get(), session->m_nImageFirst.Get() + 2);
  m_server.ReleaseStalls();
}

TEST_F(ImagePageTest, AWaitingScanKeepsItsRangeInItsProperties) {
  // With Threads at 0 the scan stays waiting, and that is why its URL box can still be edited.
  CRefHolder<CSession> session = SelectedImageScan("http://www.example.com/img007.jpg", 5);
  WithCommand(ID_EDIT_PROPERTIES, [&](CSessionSheet& sheet) {
    EXPECT_TRUE(Box(sheet, I::IDC_URL)->IsEditable());
    EXPECT_EQ(Count(sheet), "5");
    EXPECT_EQ(Text(Box(sheet, I::IDC_TO)), "http://www.example.com/img011.jpg");
    PressOk(sheet);
  });
  EXPECT_EQ(session->m_nImageLast.Get(), 11);
  EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(ImagePageTest, ASessionRemovedWhileItsSheetIsOpenIsNotWritten) {
  // A 404 lets the scan finish without an image, so it soon reaches SessionClosed, the state the
  // removal below needs.
  m_server.Route("/pics/img1.jpg", Reply{404});
  Doc().m_globals.Threads = 1;
  CRefHolder<CSession> session = SelectedImageScan(m_server.Url("/pics/img1.jpg"), 1);
  ASSERT_TRUE(PumpUntil([&] {
    Frame()->Tick();
    return session->m_nState.Get() == SessionClosed;
  }));
  const std::string user = session->m_strUser.Get();
  WithCommand(ID_EDIT_PROPERTIES, [&](CSessionSheet& sheet) {
    // The tick that removes finished sessions runs while the sheet is open.
    Doc().m_globals.DeleteThreadWhenDone = true;
    // After this tick the list is empty, but the sheet still refers to the session. The reference
    // held by the test keeps the object readable for the check after the sheet closes.
    Frame()->Tick();
    ASSERT_TRUE(PumpUntil([&] { return Sessions().empty(); }));
    EXPECT_FALSE(sheet.IsSessionAlive());
    Type(Box(sheet, I::IDC_USER), "someone");
    // A single image makes OK ask; answering yes keeps the question from being what stops the
    // write.
    m_boxes.SetAnswer(wxID_YES);
    PressOk(sheet);
  });
  EXPECT_EQ(session->m_strUser.Get(), user);
  EXPECT_TRUE(LastImageLogin().user.empty());
}

TEST_F(ImagePageTest, ALoginIsOfferedAgainOnlyForTheSameSite) {
  m_boxes.SetAnswer(wxID_YES);
  WithNewImageScan("https://example.com/a/img1.jpg", [&](CSessionSheet& sheet) {
    Type(Box(sheet, I::IDC_USER), "ann");
    Type(Box(sheet, I::IDC_PASSWORD), "secret");
    PressOk(sheet);
  });
  // The login is remembered under the template, with the image number replaced by "?".
  EXPECT_EQ(LastImageLogin().url, "https://example.com/a/img?.jpg");
  WithCommand(ID_FILE_NEWIMAGESCAN, [&](CSessionSheet& sheet) {
    // The first fifteen characters "https://example" are shared; the host is another.
    Type(Box(sheet, I::IDC_URL), "https://example.org/b/img2.jpg");
    EXPECT_EQ(Text(Box(sheet, I::IDC_USER)), "");
    EXPECT_EQ(Text(Box(sheet, I::IDC_PASSWORD)), "");
    // The host matches although its case differs, and the path plays no part: the login saved
    // under /a/ is offered for /b/.
    Type(Box(sheet, I::IDC_URL), "https://EXAMPLE.com/b/img2.jpg");
    EXPECT_EQ(Text(Box(sheet, I::IDC_USER)), "ann");
    EXPECT_EQ(Text(Box(sheet, I::IDC_PASSWORD)), "secret");
    PressCancel(sheet);
  });
}

}  // namespace
