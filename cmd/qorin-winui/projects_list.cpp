// The recent-projects list box and the folder picker. The list is the
// console program's `projects` output; recording and launching go through
// `projects add` and `launch`, each path one separate argument.
#include "base/strings.h"
#include "desktop/projects_output.h"
#include "desktop/task.h"
#include "gdi.h"
#include "platform/win32_handles.h"
#include "winui.h"
// After windows.h, which they need.
#include <commctrl.h>
#include <objbase.h>
#include <windowsx.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>

namespace qorin::winui {

using platform::win32::COM;
using platform::win32::TaskMemory;

namespace {

// Parallel to the list box items; touched on the UI thread only.
std::vector<std::string> projectTools;

std::string toolAt(size_t index) {
  return desktop::launchTool(index < projectTools.size() ? projectTools[index] : std::string());
}

// LB_GETTEXT takes no buffer size: asking for the length first keeps a path
// longer than any fixed buffer from overrunning it.
std::wstring itemText(HWND list, UINT index) {
  const LRESULT len = SendMessageW(list, LB_GETTEXTLEN, index, 0);
  if (len <= 0) return L"";
  std::wstring text(static_cast<size_t>(len) + 1, L'\0');
  const LRESULT got = SendMessageW(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(text.data()));
  text.resize(got > 0 ? static_cast<size_t>(std::min(got, len)) : 0);
  return text;
}

void recordAndLaunch(const std::string& path, const std::string& tool, bool continueLast = false) {
  if (tool == "claude" && !confirmBypassMode()) return;
  desktop::recordProject(desktop::findCLI, path, tool);
  refreshProjects();
  publish("项目目录：" + path + "（" + tool + "）\r\n");
  runTask(desktop::launchArgs(path, tool, continueLast));
}

enum RowItem { rowLaunch = 1, rowContinue = 2 };

void initCOM() { (void)CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }

// The older folder dialog's buffers, both above the MAX_PATH its calls
// assume, and the most of a picked path that is read.
constexpr size_t kDisplayNameChars = 512;
constexpr size_t kFolderPathChars = 1024;
constexpr size_t kLongestPickedPath = 4096;

}  // namespace

void refreshProjects() {
  SendMessageW(projectList, LB_RESETCONTENT, 0, 0);
  projectTools.clear();
  for (const auto& e : desktop::loadProjectEntries(desktop::findCLI)) {
    const WideText wide = ptr(e.path);
    // A path holding a NUL character has no UTF-16 text; its row is left out
    // so that tools and rows stay parallel.
    if (!wide) continue;
    SendMessageW(projectList, LB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(static_cast<const wchar_t*>(wide)));
    projectTools.push_back(e.tool);
  }
}

void drawProjectItem(const DRAWITEMSTRUCT& item) {
  if (item.itemID == static_cast<UINT>(-1)) return;
  HDC dc = item.hDC;
  const RECT& r = item.rcItem;
  const bool selected = item.itemState & ODS_SELECTED;
  const std::wstring text = itemText(item.hwndItem, item.itemID);
  const desktop::Badge badge = desktop::badgeFor(toolAt(item.itemID));

  const UINT dpi = dpiOf(item.hwndItem);
  const auto at = [dpi](int v) { return scaled(v, dpi); };

  FillRect(dc, &r, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  {
    const Brush fill(CreateSolidBrush(RGB(badge.red, badge.green, badge.blue)));
    const Selection brush(dc, fill.get());
    Ellipse(dc, r.left + at(6), r.top + at(5), r.left + at(28), r.top + at(27));
  }

  SetBkMode(dc, TRANSPARENT);
  const COLORREF previous = SetTextColor(dc, RGB(255, 255, 255));
  const wchar_t letter = static_cast<wchar_t>(badge.letter);
  TextOutW(dc, r.left + at(12), r.top + at(8), &letter, 1);
  SetTextColor(dc, selected ? RGB(255, 255, 255) : previous);
  // Several projects often sit in one folder: a path too long for the row
  // loses its middle, never its last folder name. The tooltip has it whole.
  RECT pathBox{r.left + at(36), r.top + at(8), r.right - at(4), r.bottom};
  DrawTextW(dc, text.data(), static_cast<int>(text.size()), &pathBox,
            DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_PATH_ELLIPSIS);
}

namespace {

HWND projectTipWindow = nullptr;
int hoveredRow = -1;
std::wstring tipText;

// The tooltip is one tool for the whole list; when the pointer reaches
// another row the old text goes, and the next pause shows the new one.
LRESULT CALLBACK listHover(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                           DWORD_PTR) {
  if (message == WM_MOUSEMOVE) {
    const LRESULT hit = SendMessageW(window, LB_ITEMFROMPOINT, 0, lParam);
    const int row = HIWORD(hit) ? -1 : static_cast<int>(LOWORD(hit));
    if (row != hoveredRow) {
      hoveredRow = row;
      SendMessageW(projectTipWindow, TTM_POP, 0, 0);
    }
  } else if (message == WM_MOUSELEAVE) {
    hoveredRow = -1;
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace

void addProjectTip() {
  projectTipWindow = create(TOOLTIPS_CLASSA, "", WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0, 0,
                            0, mainWindow, 0);
  if (!projectTipWindow) return;
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = mainWindow;
  tool.uId = reinterpret_cast<UINT_PTR>(projectList);
  tool.lpszText = LPSTR_TEXTCALLBACKW;
  SendMessageW(projectTipWindow, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  SetWindowSubclass(projectList, listHover, 0, 0);
}

bool projectTip(NMHDR* note, LRESULT& result) {
  if (note->hwndFrom != projectTipWindow || note->code != TTN_GETDISPINFOW) return false;
  tipText = hoveredRow >= 0 ? itemText(projectList, static_cast<UINT>(hoveredRow)) : L"";
  reinterpret_cast<NMTTDISPINFOW*>(note)->lpszText = tipText.data();
  result = 0;
  return true;
}

void launchSelectedProject() {
  const LRESULT index = SendMessageW(projectList, LB_GETCURSEL, 0, 0);
  if (index < 0) return;
  const std::string path(trimSpace(fromWide(itemText(projectList, static_cast<UINT>(index)))));
  if (path.empty()) return;
  recordAndLaunch(path, toolAt(static_cast<size_t>(index)));
}

void projectContextMenu(LPARAM at) {
  POINT p{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
  LRESULT index = -1;
  if (p.x == -1 && p.y == -1) {
    // From the keyboard: the selected row, menu at its corner.
    index = SendMessageW(projectList, LB_GETCURSEL, 0, 0);
    RECT r{};
    if (index < 0 ||
        SendMessageW(projectList, LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r)) == LB_ERR)
      return;
    p = {r.left, r.bottom};
    ClientToScreen(projectList, &p);
  } else {
    POINT client = p;
    ScreenToClient(projectList, &client);
    const LRESULT hit =
        SendMessageW(projectList, LB_ITEMFROMPOINT, 0, MAKELPARAM(client.x, client.y));
    // The high word says the point is below the last row.
    if (HIWORD(hit) != 0) return;
    index = LOWORD(hit);
    SendMessageW(projectList, LB_SETCURSEL, index, 0);
  }
  const std::string path(trimSpace(fromWide(itemText(projectList, static_cast<UINT>(index)))));
  if (path.empty()) return;
  const std::string tool = toolAt(static_cast<size_t>(index));
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, rowLaunch, ptr("启动"));
  // Only Claude Code has a launch that continues the last conversation.
  AppendMenuW(menu, MF_STRING | (tool == "claude" ? 0 : MF_GRAYED), rowContinue,
              ptr("继续上次对话"));
  const int chosen =
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, p.x, p.y, 0, mainWindow, nullptr);
  DestroyMenu(menu);
  if (chosen == rowLaunch) recordAndLaunch(path, tool);
  if (chosen == rowContinue) recordAndLaunch(path, tool, true);
}

void launchProject() {
  const std::string folder = pickFolder();
  if (!folder.empty()) recordAndLaunch(folder, "claude");
}

void launchRecent(const std::string& tool) {
  if (auto recent =
          desktop::mostRecentProject(desktop::loadProjectEntries(desktop::findCLI), tool)) {
    recordAndLaunch(*recent, tool);
    return;
  }
  const std::string folder = pickFolder();
  if (!folder.empty()) recordAndLaunch(folder, tool);
}

std::string browseFolder() {
  initCOM();
  wchar_t display[kDisplayNameChars] = {};
  const WideText title = ptr("选择项目文件夹");
  BROWSEINFOW info{};
  info.hwndOwner = mainWindow;
  info.pszDisplayName = display;
  info.lpszTitle = title;
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  const TaskMemory<PIDLIST_ABSOLUTE> list(SHBrowseForFolderW(&info));
  if (!list) return "";
  wchar_t path[kFolderPathChars] = {};
  if (!SHGetPathFromIDListW(list.get(), path)) return "";
  return std::string(trimSpace(fromWide(path)));
}

std::string pickFolder() {
  initCOM();
  COM<IFileOpenDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                              IID_PPV_ARGS(dialog.put()))) ||
      !dialog) {
    return browseFolder();
  }
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  dialog->SetOptions(options | FOS_STRICTFILETYPES | FOS_NOCHANGEDIR | FOS_PICKFOLDERS |
                     FOS_FORCEFILESYSTEM);
  dialog->SetTitle(ptr("选择项目文件夹"));
  if (FAILED(dialog->Show(mainWindow))) return "";
  COM<IShellItem> item;
  if (FAILED(dialog->GetResult(item.put())) || !item) return "";
  TaskMemory<PWSTR> path;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, path.put())) || !path) return "";
  return std::string(
      trimSpace(fromWide(std::wstring_view(path.get(), wcsnlen(path.get(), kLongestPickedPath)))));
}

}  // namespace qorin::winui
