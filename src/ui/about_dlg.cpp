#include "ui/about_dlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "ui/icons.h"

CAboutDlg::CAboutDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, _("About Netgarner")) {
  // Icon at the left, the text beside it, OK at the right, as in a small fixed-layout box.
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* picture = new wxStaticBitmap(this, wxID_ANY, LoadIcon("netgarner", 32));
  row->Add(picture, 0, wxALIGN_TOP | wxALL, FromDIP(12));
  row->Add(new wxStaticText(this, wxID_ANY, _("Netgarner Version 1.1")), 1,
           wxALIGN_TOP | wxTOP | wxBOTTOM, FromDIP(16));
  auto* ok = new wxButton(this, wxID_OK);
  ok->SetDefault();
  row->Add(ok, 0, wxALIGN_TOP | wxALL, FromDIP(10));
  SetSizerAndFit(row);
  SetMinSize(FromDIP(wxSize(360, -1)));
  Fit();
  ok->SetFocus();
}
