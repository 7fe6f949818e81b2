// Every public service address the programs use lives here, once. The vendor
// backend and download page are build settings instead (qorin_settings.h).
#pragma once

namespace qorin::catalog::addresses {

// Package mirrors in mainland China used by default (no trailing slash).
inline constexpr const char kDefaultNPMRegistry[] = "https://registry.npmmirror.com";
inline constexpr const char kDefaultPipIndex[] =
    "https://mirrors.tuna.tsinghua.edu.cn/pypi/web/simple";
// The public npm registry, tried once when the mirror fails.
inline constexpr const char kPublicNPMRegistry[] = "https://registry.npmjs.org";
// Go module proxy, Rust (toolchain and crates) and Flutter (pub site and SDK
// storage) mirrors in mainland China used by default (no trailing slash).
inline constexpr const char kDefaultGoProxy[] = "https://goproxy.cn";
inline constexpr const char kDefaultRustMirror[] = "https://rsproxy.cn";
inline constexpr const char kDefaultFlutterMirror[] = "https://mirrors.tuna.tsinghua.edu.cn";
// Further mirrors that `sources apply` measures beside the defaults; each
// follows the layout of its tool's default mirror.
inline constexpr const char* kMoreNPMMirrors[] = {"https://mirrors.cloud.tencent.com/npm"};
inline constexpr const char* kMorePipMirrors[] = {"https://mirrors.aliyun.com/pypi/simple"};
inline constexpr const char* kMoreGoProxies[] = {"https://mirrors.aliyun.com/goproxy"};
inline constexpr const char* kMoreFlutterMirrors[] = {"https://mirror.nju.edu.cn"};

// One Rust mirror address yields the toolchain server, its update root and
// the crates index, all under it, by the layout of the default mirror.
struct RustLayout {
  const char* distSuffix;    // RUSTUP_DIST_SERVER
  const char* updateSuffix;  // RUSTUP_UPDATE_ROOT
  const char* indexSuffix;   // the sparse crates index, after "sparse+"
};
inline constexpr RustLayout kRustLayout{"", "/rustup", "/index/"};
// One Flutter mirror address yields the pub site and the SDK storage.
struct FlutterLayout {
  const char* pubSuffix;      // PUB_HOSTED_URL
  const char* storageSuffix;  // FLUTTER_STORAGE_BASE_URL
};
inline constexpr FlutterLayout kFlutterLayout{"/dart-pub", "/flutter"};

// The tools' own public sources, which a setting may hold without being a
// choice of the user's.
inline constexpr const char kPublicPipIndex[] = "https://pypi.org/simple";
inline constexpr const char kPublicGoProxy[] = "https://proxy.golang.org";
inline constexpr const char kPublicRustDist[] = "https://static.rust-lang.org";
inline constexpr const char kPublicRustUpdateRoot[] = "https://static.rust-lang.org/rustup";
inline constexpr const char kPublicCratesIndex[] = "https://index.crates.io/";
inline constexpr const char kPublicPubSite[] = "https://pub.dev";
inline constexpr const char kPublicFlutterStorage[] = "https://storage.googleapis.com";
// The Flutter SDK's public Git repository.
inline constexpr const char kFlutterRepo[] = "https://github.com/flutter/flutter.git";

// Where the pinned installers of Node.js, Git for Windows and Python come
// from: two mirrors in mainland China first, then the publisher. Each
// component's path below these differs per site and lives in its table row.
inline constexpr const char kNPMMirrorBinaries[] = "https://registry.npmmirror.com/-/binary";
inline constexpr const char kCloudMirror[] = "https://repo.huaweicloud.com";
inline constexpr const char kNodeDist[] = "https://nodejs.org/dist";
inline constexpr const char kGitForWindowsReleases[] =
    "https://github.com/git-for-windows/git/releases/download";
inline constexpr const char kPythonDownloads[] = "https://www.python.org/ftp/python";
// The publishers' download pages, named when nothing else can install it.
inline constexpr const char kNodeDownloadPage[] = "https://nodejs.org/zh-cn/download";
inline constexpr const char kGitDownloadPage[] = "https://git-scm.com/download/win";
inline constexpr const char kPythonDownloadPage[] = "https://www.python.org/downloads/windows/";

// Model providers: sign-up pages, Anthropic-compatible endpoints, token pages.
inline constexpr const char kGLMSite[] = "https://open.bigmodel.cn/";
inline constexpr const char kGLMEndpoint[] = "https://open.bigmodel.cn/api/anthropic";
inline constexpr const char kGLMTokenPage[] = "https://open.bigmodel.cn/usercenter/apikeys";
inline constexpr const char kKimiSite[] = "https://platform.moonshot.cn/";
inline constexpr const char kKimiEndpoint[] = "https://api.moonshot.cn/anthropic";
inline constexpr const char kKimiTokenPage[] = "https://platform.moonshot.cn/console/api-keys";
inline constexpr const char kDeepSeekSite[] = "https://platform.deepseek.com/";
inline constexpr const char kDeepSeekEndpoint[] = "https://api.deepseek.com/anthropic";
inline constexpr const char kDeepSeekTokenPage[] = "https://platform.deepseek.com/api_keys";
inline constexpr const char kAnthropicSite[] = "https://claude.ai/";
inline constexpr const char kAnthropicEndpoint[] = "https://api.anthropic.com";
inline constexpr const char kAnthropicAPIHost[] = "api.anthropic.com";
inline constexpr const char kAnthropicConsoleHost[] = "console.anthropic.com";
inline constexpr const char kAnthropicTokenPage[] = "https://console.anthropic.com/settings/keys";
inline constexpr const char kAnthropicKeyPrefix[] = "sk-ant-";
inline constexpr const char kOpenAIPlatformHost[] = "platform.openai.com";
inline constexpr const char kOpenAISite[] = "https://platform.openai.com/";
inline constexpr const char kOpenAITokenPage[] = "https://platform.openai.com/api-keys";

// Where each provider's balance is topped up (the connection check names it
// when the service reports an empty balance).
inline constexpr const char kGLMBalancePage[] = "https://open.bigmodel.cn/finance/overview";
inline constexpr const char kKimiBalancePage[] = "https://platform.moonshot.cn/console/pay";
inline constexpr const char kDeepSeekBalancePage[] = "https://platform.deepseek.com/top_up";
inline constexpr const char kAnthropicBalancePage[] =
    "https://console.anthropic.com/settings/billing";
inline constexpr const char kOpenAIBalancePage[] =
    "https://platform.openai.com/settings/organization/billing/overview";
// Codex's own API address when its configuration names none.
inline constexpr const char kOpenAIEndpoint[] = "https://api.openai.com/v1";

// Host names that identify the official services in a typed relay address.
inline constexpr const char* kOpenAIHosts[] = {"api.openai.com", "platform.openai.com",
                                               "openai.com"};
inline constexpr const char* kGLMHosts[] = {"open.bigmodel.cn", "bigmodel.cn"};
inline constexpr const char* kDeepSeekHosts[] = {"api.deepseek.com", "www.deepseek.com",
                                                 "platform.deepseek.com", "deepseek.com"};
inline constexpr const char* kKimiHosts[] = {"api.moonshot.cn", "platform.moonshot.cn",
                                             "moonshot.cn"};
inline constexpr const char* kAnthropicHosts[] = {"api.anthropic.com"};

}  // namespace qorin::catalog::addresses
