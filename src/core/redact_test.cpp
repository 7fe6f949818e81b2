#include "core/redact.h"

#include <gtest/gtest.h>

namespace qorin::core {
namespace {

constexpr const char* kToken = "abcdEFGH/ijklMNOP/qrst1234/uvwxYZ56";

// A known secret echoed back by a server or a tool in any of the usual
// encodings, each character possibly encoded on its own.
TEST(Redact, KnownSecretInEveryEchoedForm) {
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"plain", std::string("token ") + kToken + " rejected"},
      {"JSON with escaped slashes",
       R"({"error":{"message":"invalid key abcdEFGH\/ijklMNOP\/qrst1234\/uvwxYZ56"}})"},
      {"every character \\u-escaped, lower-case hex",
       R"({"k":"\u0061\u0062\u0063\u0064\u0045\u0046\u0047\u0048\u002f\u0069\u006a\u006b\u006c\u004d\u004e\u004f\u0050\u002f\u0071\u0072\u0073\u0074\u0031\u0032\u0033\u0034\u002f\u0075\u0076\u0077\u0078\u0059\u005a\u0035\u0036"})"},
      {"only the slashes \\u-escaped, upper-case hex", R"(key=abcdEFGH\u002Fijkl)"
                                                       R"(MNOP\u002Fqrst1234\u002FuvwxYZ56)"},
      {"mixed \\u and \\/", R"(abcd\u0045FGH\/ijklMNOP\u002fqrst1234\/uvwxYZ56)"},
      {"percent-encoded slashes, upper case", "?key=abcdEFGH%2FijklMNOP%2Fqrst1234%2FuvwxYZ56&x=1"},
      {"percent-encoded slashes, lower case", "abcdEFGH%2fijklMNOP%2fqrst1234%2fuvwxYZ56"},
      {"every byte percent-encoded",
       "%61%62%63%64%45%46%47%48%2F%69%6A%6B%6C%4D%4E%4F%50%2F%71%72%73%74%31%32%33%34%2F%75%76%77%78%59%5A%35%36"},
      {"HTML decimal references", "<p>abcdEFGH&#47;ijklMNOP&#47;qrst1234&#47;uvwxYZ56</p>"},
      {"HTML hexadecimal references, both cases",
       "abcdEFGH&#x2F;ijklMNOP&#x2f;qrst1234&#X002F;uvwxYZ56"},
      {"HTML named references", "abcdEFGH&sol;ijklMNOP&sol;qrst1234&sol;uvwxYZ56"},
      {"HTML reference for a letter", "&#97;bcdEFGH/ijklMNOP/qrst1234/uvwxYZ56"},
  };
  for (const auto& c : cases) {
    const std::string got = redactSecrets(c.text, {kToken});
    EXPECT_NE(got.find(kRedacted), std::string::npos) << c.name << ": " << got;
    for (const char* piece : {"abcdEFGH", "ijklMNOP", "qrst1234", "uvwxYZ56", "uvwxYZ5"}) {
      EXPECT_EQ(got.find(piece), std::string::npos) << c.name << ": " << got;
    }
  }
}

// Characters that have escapes of their own inside a known secret.
TEST(Redact, KnownSecretWithCharactersThatEscapeDifferently) {
  struct Case {
    std::string secret, text, want;
  } cases[] = {
      {"pass word&1", "p=pass+word%261;", "p=***;"},
      {"pass word&1", "p=pass%20word&amp;1;", "p=***;"},
      {"pass word&1", "p=pass word&#38;1;", "p=***;"},
      {"q\"uo\\te1", R"(m="q\"uo\\te1")", R"(m="***")"},
      {"密钥secret1", R"(k=\u5BC6\u94A5secret1)", "k=***"},
      {"密钥secret1", "k=%E5%AF%86%E9%92%A5secret1", "k=***"},
      {"emoji\xF0\x9F\x98\x80x1", R"(\ud83d\ude00 emoji\uD83D\uDE00x1)", R"(\ud83d\ude00 ***)"},
  };
  for (const auto& c : cases) EXPECT_EQ(redactSecrets(c.text, {c.secret}), c.want) << c.text;
}

// Text that only resembles an encoded secret, and ordinary report lines,
// come out unchanged.
TEST(Redact, OrdinaryTextStaysAsItIs) {
  const std::string lines[] = {
      "[正常] Node.js      v20.11.1 [C:\\Program Files\\nodejs\\node.exe]",
      "npm: https://mirror.example.test",
      "将执行：npm install -g @anthropic-ai/claude-code --registry https://registry.example.test",
      "/usr/lib/x86_64-linux-gnu/libcurl.so.4 Token 变量：未设置",
      R"({"path":"a\/b","text":"\u4e2d\u6587","html":"&lt;p&gt; &#47; 100%25"})",
      "abcdEFGH/ijklMNOP is only half of it",
      "abcdEFGH%2GijklMNOP/qrst1234/uvwxYZ56 (a broken escape is not a slash)",
  };
  for (const auto& l : lines) EXPECT_EQ(redactSecrets(l, {kToken, "short"}), l);
}

// Addresses in free text lose their user information the way the network
// code would parse them.
TEST(Redact, AddressesInTextLoseTheirCredentials) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"fetch https://bob:hunter22@mirror.test/ done", "fetch https://mirror.test/ done"},
      {"proxy http://bob:p@ss@10.1.1.1:3128 failed", "proxy http://10.1.1.1:3128 failed"},
      {"\"https://u:pa/ss@relay.test/v1?apikey=k9\"", "\"https://relay.test/v1?apikey=***\""},
  };
  for (const auto& c : cases) EXPECT_EQ(redactSecrets(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace qorin::core
