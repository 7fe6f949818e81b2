#include "catalog/providers.h"

#include <array>
#include <utility>

#include "base/strings.h"
#include "catalog/addresses.h"

namespace qorin::catalog {

namespace {

namespace a = addresses;

const std::array<std::pair<std::string_view, Provider>, 6>& catalogue() {
  static const std::array<std::pair<std::string_view, Provider>, 6> table{{
      {"glm",
       {"GLM（智谱）", a::kGLMSite, a::kGLMEndpoint, a::kGLMTokenPage,
        "① 注册/登录智谱开放平台（手机号即可），完成实名认证\r\n"
        "② 进入「API Keys」页面，点击「创建」\r\n"
        "③ 复制生成的 Key 粘贴到下方输入框，点「确定」"}},
      {"kimi",
       {"Kimi（月之暗面）", a::kKimiSite, a::kKimiEndpoint, a::kKimiTokenPage,
        "① 注册/登录月之暗面开放平台，完成实名认证\r\n"
        "② 进入「API Key 管理」页面，点击「新建」\r\n"
        "③ 复制 Key 粘贴到下方输入框，点「确定」"}},
      {"deepseek",
       {"DeepSeek（深度求索）", a::kDeepSeekSite, a::kDeepSeekEndpoint, a::kDeepSeekTokenPage,
        "① 注册/登录 DeepSeek 开放平台，领取或充值额度\r\n"
        "② 进入「API Keys」页面，点击创建\r\n"
        "③ 复制 Key 粘贴到下方输入框，点「确定」"}},
      {"anthropic",
       {"Claude 官方（Anthropic）", a::kAnthropicSite, a::kAnthropicEndpoint,
        a::kAnthropicTokenPage,
        std::string("① 注册/登录 ") + a::kAnthropicConsoleHost +
            "（需国际网络与支付方式）\r\n② Settings → API Keys → Create Key\r\n③ 复制 " +
            a::kAnthropicKeyPrefix + " 开头的 Key 粘贴到下方输入框"}},
      {"openai",
       {"Codex 官方（OpenAI）", a::kOpenAISite, "", a::kOpenAITokenPage,
        std::string("① 注册/登录 ") + a::kOpenAIPlatformHost +
            "\r\n"
            "② 进入「API Keys」页面创建并复制\r\n"
            "③ 粘贴到下方输入框，点「确定」；ChatGPT Plus/Pro 用户装好 Codex 后也可直接登录"}},
      {"other",
       {"第三方中转站", "", "", "",
        "① 在中转站网站注册并充值\r\n"
        "② 在「令牌 / API Key」页面创建并复制\r\n"
        "③ 把站点的接口地址和 Token 都填到上面"}},
  }};
  return table;
}

}  // namespace

ProviderLookup ProviderInfo(std::string_view name) {
  const std::string key = toLower(trimSpace(name));
  for (const auto& [k, p] : catalogue()) {
    if (k == key) return {p, true};
  }
  return {};
}

}  // namespace qorin::catalog
