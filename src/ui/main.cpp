// netgarner: the desktop program.
#include "ui/app.h"

wxIMPLEMENT_APP(CMainApp);
