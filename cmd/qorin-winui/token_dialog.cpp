// The token dialog (provider choice, token field, relay address). The token
// it collects reaches the console program only through runTaskInput's input,
// never a command line, the pane or the log.
#include "catalog/providers.h"
#include "desktop/dialogs.h"
#include "base/strings.h"
#include "winui.h"

namespace qorin::winui {

namespace {

namespace ids = desktop;
constexpr DWORD kDialogStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

HWND tokenDialog = nullptr;
HWND urlEdit = nullptr, tokenEdit = nullptr, tokenHelpLabel = nullptr;
HWND signupButton = nullptr, tokenPageButton = nullptr;

HWND radioById(int id) { return GetDlgItem(tokenDialog, id); }

void setText(HWND window, std::string_view text) {
  const WideText wide = ptr(text);
  SendMessageW(window, WM_SETTEXT, 0,
               reinterpret_cast<LPARAM>(wide ? static_cast<const wchar_t*>(wide) : L""));
}

// The whole text, however long (a fixed buffer would cut a long token
// silently), trimmed of white space.
std::string fieldText(HWND edit) {
  std::wstring buf(static_cast<size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
  const int n = GetWindowTextW(edit, buf.data(), static_cast<int>(buf.size()));
  buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return std::string(trimSpace(fromWide(buf)));
}

void warn(std::string_view text) {
  MessageBoxW(tokenDialog, ptr(text), ptr("配置 TOKEN"), MB_ICONWARNING);
}

void selectProviderRadio(std::string_view key) {
  const int target = desktop::radioForProvider(key);
  for (const desktop::Control* radio : desktop::providerRadios()) {
    SendMessageW(radioById(radio->id), BM_SETCHECK,
                 radio->id == target ? BST_CHECKED : BST_UNCHECKED, 0);
  }
}

// Tab enters the provider group at its checked button, so only that one is
// a Tab stop.
void tabStopOnCheckedRadio() {
  for (const desktop::Control* row : desktop::providerRadios()) {
    HWND radio = radioById(row->id);
    const LONG_PTR style = GetWindowLongPtrW(radio, GWL_STYLE);
    const bool checked = SendMessageW(radio, BM_GETCHECK, 0, 0) == BST_CHECKED;
    SetWindowLongPtrW(radio, GWL_STYLE,
                      checked ? style | WS_TABSTOP : style & ~static_cast<LONG_PTR>(WS_TABSTOP));
  }
}

std::string selectedProvider() {
  return desktop::providerFromChecks(
      [](int id) { return SendMessageW(radioById(id), BM_GETCHECK, 0, 0) == BST_CHECKED; });
}

void updateTokenHelp() {
  const std::string key = selectedProvider();
  const catalog::Provider p = catalog::ProviderInfo(key).provider;
  if (key == desktop::kRelayProvider) {
    setText(urlEdit, "");
    EnableWindow(urlEdit, TRUE);
  } else {
    setText(urlEdit, p.BaseURL.empty() ? "无需接口地址（Codex 官方登录）" : p.BaseURL);
    EnableWindow(urlEdit, FALSE);
  }
  EnableWindow(tokenPageButton, !p.TokenURL.empty());
  EnableWindow(signupButton, !p.SignupURL.empty());
  setText(tokenHelpLabel, "获取步骤：\r\n" + p.TokenTip);
}

void openTokenHelp() {
  const auto found = catalog::ProviderInfo(selectedProvider());
  if (!found.found || found.provider.TokenURL.empty()) return;
  openWebPage(tokenDialog, found.provider.TokenURL, "获取 AI Token");
}

void submitToken(const std::string& key, const std::string& token, const std::string& address) {
  publish("正在配置 " + catalog::ProviderInfo(key).provider.Name + " Token……\r\n");
  // The check tells at once whether the agent can reach its model with it.
  runTaskInputThen(token, desktop::tokenArgs(key, address), desktop::checkArgs(key));
}

void onOK() {
  const std::string key = selectedProvider();
  std::string address;
  if (key == desktop::kRelayProvider) {
    address = fieldText(urlEdit);
    if (auto problem = desktop::relayAddressWarning(address)) return warn(*problem);
  }
  std::string token = fieldText(tokenEdit);
  if (token.empty()) return warn("请先粘贴 API Token。");
  ShowWindow(tokenDialog, SW_HIDE);
  submitToken(key, token, address);
  // The hidden field would otherwise keep the secret until the next opening.
  setText(tokenEdit, "");
}

LRESULT CALLBACK tokenWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Enter presses 确定 and Esc (IDCANCEL from the dialog manager) 取消.
  if (LRESULT shared;
      secondaryWindowMessage(window, message, wParam, lParam, ids::kTokenOK, shared))
    return shared;
  if (message != WM_COMMAND) return DefWindowProcW(window, message, wParam, lParam);
  switch (const int id = LOWORD(wParam)) {
    case ids::kTokenOK:
      onOK();
      break;
    case IDCANCEL:
    case ids::kTokenCancel:
      ShowWindow(window, SW_HIDE);
      break;
    case ids::kTokenTokenPage:
      openTokenHelp();
      break;
    case ids::kTokenSignupPage:
      runTask({"register", selectedProvider()});
      break;
    default:
      if (const desktop::Control* row = desktop::findControl(desktop::tokenLayout(), id);
          row && row->action.kind == desktop::ActionKind::Provider) {
        updateTokenHelp();
        tabStopOnCheckedRadio();
      }
      break;
  }
  return 0;
}

void createTokenDialog() {
  const desktop::WindowLayout& layout = desktop::tokenLayout();
  registerClass(ptr(layout.className), tokenWndProc, true);
  HWND d = createWindow(layout, kDialogStyle);
  if (!d) return;
  tokenDialog = d;
  const std::vector<HWND> made = createControls(d, layout);
  urlEdit = controlOfKind(layout, made, desktop::ControlKind::Edit);
  tokenEdit = controlOfKind(layout, made, desktop::ControlKind::PasswordEdit);
  tokenHelpLabel = controlOfKind(layout, made, desktop::ControlKind::StepsLabel);
  signupButton = GetDlgItem(d, ids::kTokenSignupPage);
  tokenPageButton = GetDlgItem(d, ids::kTokenTokenPage);
  modernTitleBar(d);
  enableDialogKeys(d);
}

}  // namespace

void showTokenDialog() {
  if (!tokenDialog) createTokenDialog();
  if (!tokenDialog) return;
  setText(tokenEdit, "");
  setText(urlEdit, "");
  selectProviderRadio(featuredProvider());
  updateTokenHelp();
  tabStopOnCheckedRadio();
  ShowWindow(tokenDialog, SW_SHOW);
  SetForegroundWindow(tokenDialog);
  // The token is what the user came to paste.
  SetFocus(tokenEdit);
}

}  // namespace qorin::winui
