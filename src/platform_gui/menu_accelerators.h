// Menu services the GUI library leaves out.
#pragma once

class wxMenuItem;

// Takes away the keyboard shortcut the toolkit gives a standard command's menu item by itself
// (GTK binds Ctrl+Q to an "Exit" item, for one), so that a menu carries only the program's own
// accelerators. Call it after the item has been appended. Nothing happens elsewhere.
void DropStockAccelerator(wxMenuItem& item);
