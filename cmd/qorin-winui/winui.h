// Shared state and operations of the desktop program. Everything here runs on
// the UI thread unless its comment says otherwise.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "desktop/controls.h"

namespace qorin::winui {

// Private messages of the main window.
inline constexpr UINT msgOutput = WM_APP + 1;      // texts wait in the output queue
inline constexpr UINT msgTrayIcon = WM_APP + 2;    // mouse event on the tray icon
inline constexpr UINT msgQuit = WM_APP + 3;        // remove the tray icon and quit
inline constexpr UINT msgTaskEnded = WM_APP + 26;  // a task's worker has finished
// The report window's text has arrived: lParam a new std::string, wParam 1
// for a report, 0 for why there is none.
inline constexpr UINT msgReportReady = WM_APP + 27;

// The window class of the main window's painted banner.
inline constexpr char kBannerClass[] = "VelkBanner";

inline constexpr COLORREF kIndigo = RGB(79, 70, 229);

extern HINSTANCE instance;
extern HFONT uiFont;
extern HWND mainWindow;
extern HWND bannerWindow;
extern HWND progressBar;
extern HWND outputEdit;
extern HWND projectList;
extern bool balloonShown;

extern const std::string appVersion;
extern const std::string downloadPageURL;

// A NUL-terminated UTF-16 copy of a UTF-8 text for one system call; null
// when the text holds a NUL character. Lives until the end of the statement.
class WideText {
 public:
  explicit WideText(std::string_view utf8);
  operator const wchar_t*() const { return valid_ ? text_.c_str() : nullptr; }

 private:
  std::wstring text_;
  bool valid_ = true;
};
inline WideText ptr(std::string_view text) { return WideText(text); }
std::string fromWide(std::wstring_view text);

// Every window of the program is made here, so each gets the UI font.
HWND create(std::string_view className, std::string_view text, DWORD style, int x, int y, int width,
            int height, HWND parent, int id);

// A top-level window of a layout at its 96-DPI place, and each of its rows
// as a child in the layout's order; the children's handles in that order.
HWND createWindow(const desktop::WindowLayout& layout, DWORD style);
std::vector<HWND> createControls(HWND window, const desktop::WindowLayout& layout);
// Of those handles, the first row's of `kind`; null when the layout has none.
HWND controlOfKind(const desktop::WindowLayout& layout, const std::vector<HWND>& made,
                   desktop::ControlKind kind);

// The opening the secondary windows' procedures share: white controls, the
// dialog keys (Enter presses defaultId, 0: nothing), a DPI change, and the
// close button hiding the window. True when the message was answered.
bool secondaryWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, int defaultId,
                            LRESULT& result);

// Opens a web page with the system's handler; a failure says where to go by
// hand, in a box captioned `caption` owned by `owner`.
void openWebPage(HWND owner, const std::string& address, std::string_view caption);

// A window class of this program; with a background, windows of the class
// are white like their controls (window_util.cpp).
void registerClass(const wchar_t* name, WNDPROC proc, bool whiteBackground);
// Answers the WM_CTLCOLOR* messages so controls draw on the same white as
// their window; false for any other message.
bool whiteControls(UINT message, WPARAM wParam, LRESULT& result);

// Start-up pieces (main_window.cpp, visual_styles.cpp).
void activateVisualStyles();
void initUIFont();
HFONT makeUIFont(UINT dpi);
void modernTitleBar(HWND window);
void registerClasses();
void createMainWindow();
LRESULT CALLBACK wndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void showAbout();

// Display scale (dpi.cpp). Layout numbers are pixels at 96 DPI.
void enableDpiAwareness();  // before the first window
UINT dpiOf(HWND window);    // the system's DPI for a null window
int scaled(int value, UINT dpi);
HFONT uiFontFor(UINT dpi);
int smallIconSize();  // of the notification area, at the system's DPI
// create() records each child's 96-DPI rectangle; applyDpi places the
// recorded children of a window for a DPI and gives them that DPI's font.
void rememberBaseRect(HWND child, int x, int y, int width, int height);
void applyDpi(HWND window, UINT dpi);
void onDpiChanged(HWND window, WPARAM wParam, LPARAM lParam);  // WM_DPICHANGED

// Keyboard navigation of the modeless windows (keyboard.cpp).
void enableDialogKeys(HWND window);
// Gives a key message to the dialog manager of its window; true when used.
bool dialogKeys(MSG& msg);
// WM_NEXTDLGCTL, DM_GETDEFID and WM_ACTIVATE for a window that is not of the
// dialog class; defaultId is what Enter presses (0: nothing).
bool dialogNavigation(HWND window, UINT message, WPARAM wParam, LPARAM lParam, int defaultId,
                      LRESULT& result);

// Output pane and task runner (output_pane.cpp, task_runner.cpp).
void publish(std::string text);  // any thread
void appendText(std::string_view text);
void clearOutput();
void setMarquee(bool on);
void startProgress();  // a task starts: marquee until its first percentage
void setProgressFromText(std::string_view text);
void drainOutput();
// True while texts wait that the last drain left for later.
bool outputBacklog();
void runTaskInput(const std::string& input, const std::vector<std::string>& args);
// The same, then `next` as a task of its own when the first one succeeded.
void runTaskInputThen(const std::string& input, const std::vector<std::string>& args,
                      const std::vector<std::string>& next);
void runTask(const std::vector<std::string>& args);
// Stopping tasks (task_runner.cpp): 取消 shows while any task runs; both
// questions say what stopping an installer means before anything ends.
bool tasksRunning();
void updateCancelButton();
void cancelTasks();
// The tray's 退出: true when the program may end now.
bool confirmQuit();

// Tray icon (tray.cpp).
HICON makeTrayIcon();
void addTrayIcon();
void removeTrayIcon();
void notifyBalloon();
void trayMenu();

// Recent projects (projects_list.cpp).
void refreshProjects();
void launchProject();
void launchSelectedProject();
// The row's menu (WM_CONTEXTMENU): 启动, and 继续上次对话 for Claude Code.
void projectContextMenu(LPARAM at);
void drawProjectItem(const DRAWITEMSTRUCT& item);
// The whole path of the row under the pointer as a tooltip (rows may show it
// shortened).
void addProjectTip();
bool projectTip(NMHDR* note, LRESULT& result);
// The newest project of `tool`, else a folder the user picks, opened in it.
void launchRecent(const std::string& tool);
// True when Claude Code may start in its no-questions mode: the user agreed
// before, or agrees now in our own box (consent.cpp).
bool confirmBypassMode();
// The chosen folder, or empty when cancelled (modal, UI thread).
std::string pickFolder();
std::string browseFolder();

// Secondary windows and online features, each in its own file.
void showTokenDialog();
void showAdvanced();
// The diagnostic report window (report_window.cpp), collected afresh each time.
void showReport();
LRESULT CALLBACK bannerWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void backgroundSync();                     // background thread
std::string featuredProvider();            // any thread
void setFeatured(const std::string& key);  // any thread
// The vendor backend's base URL this program talks to.
std::string backendURL();
// The automatic update's key, record file and installer start (update.cpp).
std::string updatePublicKey();
std::string updateAttemptRecord();
Status startUpdateInstall(const std::string& package,
                          const std::function<void(std::string_view)>& log);
std::string updateLockPath();
// Run as the update's helper when asked on the command line: its exit
// status; -1 when this is a normal start.
int finishUpdateIfAsked();

}  // namespace qorin::winui
