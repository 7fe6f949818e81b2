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
#include "support/user_path.h"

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
// The registry side, against the real registry of the test machine.
using UserPathValue = qorin::testing::SavedUserPath;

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
