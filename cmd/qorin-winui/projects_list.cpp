// The recent-projects list box. The list is filled from the console
// program's `projects` command and its launch actions run `launch` tasks;
// until those land here the list stays empty and the actions do nothing.
#include "winui.h"

namespace qorin::winui {

void refreshProjects() {}

void launchProject() {}

void launchSelectedProject() {}

void drawProjectItem(const DRAWITEMSTRUCT& item) {
  if (item.itemID == static_cast<UINT>(-1)) return;
  const bool selected = item.itemState & ODS_SELECTED;
  RECT r = item.rcItem;
  FillRect(item.hDC, &r, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  LRESULT len = SendMessageW(item.hwndItem, LB_GETTEXTLEN, item.itemID, 0);
  if (len <= 0) return;
  std::wstring text(static_cast<size_t>(len) + 1, L'\0');
  len = SendMessageW(item.hwndItem, LB_GETTEXT, item.itemID, reinterpret_cast<LPARAM>(text.data()));
  if (len <= 0) return;
  SetBkMode(item.hDC, TRANSPARENT);
  SetTextColor(item.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  r.left += 6;
  DrawTextW(item.hDC, text.c_str(), static_cast<int>(len), &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
}

}  // namespace qorin::winui
