#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#ifdef _WIN32
#include <windows.h>
#endif

#include "base/strings.h"

#include "platform/env.h"
#include "platform/registry.h"
#include "support/testutil.h"

namespace qorin::platform {
namespace {

TEST(AppendMissingPathEntries, KeepsOrderAndSkipsWhatIsThere) {
  struct Case {
    std::string path;
    std::vector<std::string> entries;
    std::string want;
  } cases[] = {
      {"C:\\a;C:\\b", {"C:\\b", "C:\\c"}, "C:\\a;C:\\b;C:\\c"},
      {"C:\\a;", {"c:\\A\\", " C:\\d "}, "C:\\a; C:\\d "},
      {"", {"C:\\x", "C:\\x"}, "C:\\x"},
      {"\"C:\\Program Files\\Git\\cmd\"", {"C:\\Program Files\\Git\\cmd", ""}, "\"C:\\Program Files\\Git\\cmd\""},
      {"C:\\", {"C:\\", "D:\\"}, "C:\\;D:\\"},
      {"C:\\Users\\张三\\bin", {"c:\\users\\张三\\BIN"}, "C:\\Users\\张三\\bin"},
  };
  for (const auto& c : cases) EXPECT_EQ(appendMissingPathEntries(c.path, c.entries), c.want) << c.path;
}

TEST(DecodeConsoleOutput, UTF8PassesThrough) {
  EXPECT_EQ(decodeConsoleOutput("    Path    REG_SZ    C:\\用户\\bin\r\n"), "    Path    REG_SZ    C:\\用户\\bin\r\n");
}

#ifdef _WIN32
// The registry side, against the real registry of the test machine (a Wine
// prefix in CI): the user's Path is restored afterwards.
class UserPathValue {
 public:
  UserPathValue() { saved_ = read(type_); }
  ~UserPathValue() {
    if (saved_) {
      set(*saved_, type_);
    } else {
      HKEY key;
      if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Environment", 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, L"Path");
        RegCloseKey(key);
      }
    }
  }
  static std::optional<std::wstring> read(DWORD& type) {
    wchar_t buf[32768];
    DWORD size = sizeof buf;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Environment", L"Path", RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                     &type, buf, &size) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    return std::wstring(buf);
  }
  static void set(const std::wstring& v, DWORD type) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Environment", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, L"Path", 0, type, reinterpret_cast<const BYTE*>(v.c_str()),
                   static_cast<DWORD>((v.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }

 private:
  std::optional<std::wstring> saved_;
  DWORD type_ = REG_EXPAND_SZ;
};

TEST(RegistryPath, RefreshAppendsMachineAndExpandedUserEntries) {
  UserPathValue guard;
  UserPathValue::set(L"%USERPROFILE%\\qorin-test-bin;C:\\qorin-test-plain", REG_EXPAND_SZ);
  qorin::testing::EnvGuard env{{"PATH", "C:\\first;C:\\QORIN-TEST-PLAIN\\"}};
  const std::string profile = getEnvOr("USERPROFILE");
  auto entries = registryPathEntries();
  EXPECT_NE(std::find(entries.begin(), entries.end(), profile + "\\qorin-test-bin"), entries.end());

  refreshPathFromRegistry();
  const std::string path = getEnvOr("PATH");
  EXPECT_TRUE(path.starts_with("C:\\first;C:\\QORIN-TEST-PLAIN\\;")) << path;
  EXPECT_NE(path.find(";" + profile + "\\qorin-test-bin"), std::string::npos) << path;
  EXPECT_EQ(path.find(";C:\\qorin-test-plain"), std::string::npos) << path;
  EXPECT_NE(toLower(path).find("system32"), std::string::npos) << path;
  refreshPathFromRegistry();
  EXPECT_EQ(getEnvOr("PATH"), path);

  broadcastEnvironmentChange();  // must return, even with nobody listening
}
#endif

}  // namespace
}  // namespace qorin::platform
