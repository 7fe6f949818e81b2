// The token dialog (provider choice, token field, relay address). The token
// it collects reaches the console program only through runTaskInput's input,
// never a command line, the pane or the log.
#include "catalog/providers.h"
#include "desktop/dialogs.h"
#include "base/strings.h"
#include "winui.h"
// After windows.h, which it needs.
#include <shellapi.h>

namespace qorin::winui {

namespace {

constexpr int idOK = 3001, idCancel = 3002, idTokenPage = 3020, idSignupPage = 3021;
constexpr DWORD kDialogStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kVisible = WS_CHILD | WS_VISIBLE;
// The radio buttons are one group, moved through with the arrow keys; the
// label after them closes the group.
constexpr DWORD kFirstRadio = kVisible | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON;
constexpr DWORD kRadio = kVisible | BS_AUTORADIOBUTTON;
constexpr DWORD kEdit = kVisible | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD kButton = kVisible | WS_TABSTOP;

HWND tokenDialog = nullptr;
HWND radioGLM = nullptr, radioKimi = nullptr, radioDeepSeek = nullptr;
HWND radioAnthropic = nullptr, radioOpenAI = nullptr, radioOther = nullptr;
HWND urlEdit = nullptr, tokenEdit = nullptr, tokenHelpLabel = nullptr;
HWND signupButton = nullptr, tokenPageButton = nullptr;

HWND radioById(int id) {
  switch (id) {
    case desktop::kRadioKimi:
      return radioKimi;
    case desktop::kRadioDeepSeek:
      return radioDeepSeek;
    case desktop::kRadioOther:
      return radioOther;
    case desktop::kRadioAnthropic:
      return radioAnthropic;
    case desktop::kRadioOpenAI:
      return radioOpenAI;
    default:
      return radioGLM;
  }
}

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
  for (int id : {desktop::kRadioGLM, desktop::kRadioKimi, desktop::kRadioDeepSeek,
                 desktop::kRadioOther, desktop::kRadioAnthropic, desktop::kRadioOpenAI}) {
    SendMessageW(radioById(id), BM_SETCHECK, id == target ? BST_CHECKED : BST_UNCHECKED, 0);
  }
}

// Tab enters the provider group at its checked button, so only that one is
// a Tab stop.
void tabStopOnCheckedRadio() {
  for (int id : {desktop::kRadioGLM, desktop::kRadioKimi, desktop::kRadioDeepSeek,
                 desktop::kRadioOther, desktop::kRadioAnthropic, desktop::kRadioOpenAI}) {
    HWND radio = radioById(id);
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
  if (key == "other") {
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
  const std::string& url = found.provider.TokenURL;
  auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(tokenDialog, L"open", ptr(url), nullptr, nullptr, SW_SHOWNORMAL));
  if (result <= kShellExecuteFailedMax) {
    MessageBoxW(tokenDialog, ptr("无法打开浏览器，请手动访问：" + url), ptr("获取 AI Token"),
                MB_ICONERROR);
  }
}

void submitToken(const std::string& key, const std::string& token, const std::string& address) {
  publish("正在配置 " + catalog::ProviderInfo(key).provider.Name + " Token……\r\n");
  // The check tells at once whether the agent can reach its model with it.
  runTaskInputThen(token, desktop::tokenArgs(key, address), desktop::checkArgs(key));
}

void onOK() {
  const std::string key = selectedProvider();
  std::string address;
  if (key == "other") {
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
  if (LRESULT colors; whiteControls(message, wParam, colors)) return colors;
  // Enter presses 确定 and Esc (IDCANCEL from the dialog manager) 取消.
  if (LRESULT keys; dialogNavigation(window, message, wParam, lParam, idOK, keys)) return keys;
  switch (message) {
    case WM_DPICHANGED:
      onDpiChanged(window, wParam, lParam);
      return 0;
    case WM_COMMAND:
      switch (const int id = LOWORD(wParam)) {
        case idOK:
          onOK();
          break;
        case IDCANCEL:
        case idCancel:
          ShowWindow(window, SW_HIDE);
          break;
        case idTokenPage:
          openTokenHelp();
          break;
        case idSignupPage:
          runTask({"register", selectedProvider()});
          break;
        default:
          if (id >= desktop::kRadioGLM && id <= desktop::kRadioOpenAI) {
            updateTokenHelp();
            tabStopOnCheckedRadio();
          }
          break;
      }
      return 0;
    case WM_CLOSE:
      ShowWindow(window, SW_HIDE);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

void createTokenDialog() {
  registerClass(L"VelkTokenDialog", tokenWndProc, true);

  HWND d = create("VelkTokenDialog", "获取 AI Token", kDialogStyle, 160, 160, 680, 385, nullptr, 0);
  if (!d) return;
  tokenDialog = d;
  create("STATIC", "服务提供商：", kVisible, 16, 16, 92, 20, d, 0);
  radioGLM = create("BUTTON", "GLM（智谱）", kFirstRadio, 112, 14, 120, 24, d, desktop::kRadioGLM);
  radioKimi =
      create("BUTTON", "Kimi（月之暗面）", kRadio, 238, 14, 152, 24, d, desktop::kRadioKimi);
  radioDeepSeek = create("BUTTON", "DeepSeek（深度求索）", kRadio, 396, 14, 184, 24, d,
                         desktop::kRadioDeepSeek);
  radioAnthropic =
      create("BUTTON", "Claude 官方", kRadio, 112, 46, 120, 24, d, desktop::kRadioAnthropic);
  radioOpenAI = create("BUTTON", "Codex 官方", kRadio, 238, 46, 120, 24, d, desktop::kRadioOpenAI);
  radioOther =
      create("BUTTON", "其他（中转站）", kRadio, 364, 46, 150, 24, d, desktop::kRadioOther);
  create("STATIC", "接口地址：", kVisible | WS_GROUP, 16, 84, 92, 20, d, 0);
  urlEdit = create("EDIT", "", kEdit, 112, 80, 534, 26, d, 0);
  create("STATIC", "API Token：", kVisible, 16, 118, 92, 20, d, 0);
  tokenEdit = create("EDIT", "", kEdit | ES_PASSWORD, 112, 114, 534, 26, d, 0);
  tokenHelpLabel = create("STATIC", "", kVisible | SS_EDITCONTROL, 16, 150, 630, 96, d, 0);
  create("STATIC", "Token 只写入本机配置文件，不会在日志中回显。", kVisible, 16, 254, 560, 20, d,
         0);
  signupButton = create("BUTTON", "打开注册页面", kButton, 16, 284, 150, 30, d, idSignupPage);
  tokenPageButton =
      create("BUTTON", "打开 Token 获取页面", kButton, 174, 284, 160, 30, d, idTokenPage);
  create("BUTTON", "确定", kButton | BS_DEFPUSHBUTTON, 456, 284, 88, 30, d, idOK);
  create("BUTTON", "取消", kButton, 552, 284, 88, 30, d, idCancel);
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
