/*
 * Checks the PATH text helpers on every platform, and the registry functions on Windows against
 * the real HKCU\Environment. The text tests are tables of cases. The Windows tests plant a value
 * through SavedPath, call the function under test, and then look at the registry or at this
 * process's PATH. Each of them declares its SavedPath guard before it touches the stored value.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#ifdef _WIN32
#include <windows.h>
#endif

#include "base/strings.h"

#include "platform/env.h"
#include "platform/registry.h"
#ifdef _WIN32
#include "platform/win32_util.h"
#endif
#include "support/testutil.h"
#include "support/user_path.h"

namespace qorin::platform {
namespace {

// The rows cover, in order: a plain append; a match despite case and a trailing backslash, with
// the existing ";" reused and the new entry's spaces kept; a duplicate within the additions; a
// quoted entry matching an unquoted one; drive roots, which keep their backslash; and non-ASCII
// folder names.
TEST(AppendMissingPathEntries, KeepsOrderAndSkipsWhatIsThere) {
  struct Case {
    std::string path;
    std::vector<std::string> entries;
    std::string want;
  } cases[] = {
      {"C:\\a;C:\\b", {"C:\\b", "C:\\c"}, "C:\\a;C:\\b;C:\\c"},
      {"C:\\a;", {"c:\\A\\", " C:\\d "}, "C:\\a; C:\\d "},
      {"", {"C:\\x", "C:\\x"}, "C:\\x"},
      {"\"C:\\Program Files\\Git\\cmd\"",
       {"C:\\Program Files\\Git\\cmd", ""},
       "\"C:\\Program Files\\Git\\cmd\""},
      {"C:\\", {"C:\\", "D:\\"}, "C:\\;D:\\"},
      {"C:\\Users\\张三\\bin", {"c:\\users\\张三\\BIN"}, "C:\\Users\\张三\\bin"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(appendMissingPathEntries(c.path, c.entries), c.want) << c.path;
}

// An unset variable stays literal, so its entry matches only a folder spelled with the same
// %NAME%. In "100%%QORIN_T_DIR%" the first "%" stands alone and the second opens the name, giving
// "100%C:\qt". The ".." row shows that paths are compared as text, without being resolved.
TEST(PathEntryNames, ComparesAsWindowsReadsTheEntry) {
  qorin::testing::EnvGuard env{{"QORIN_T_DIR", "C:\\qt"}, {"QORIN_T_UNSET", std::nullopt}};
  struct Case {
    std::string entry, folder;
    bool want;
  } cases[] = {
      {"%QORIN_T_DIR%\\flutter\\bin", "C:\\qt\\flutter\\bin", true},
      {" \"%QORIN_T_DIR%\\Flutter\\BIN\\\" ", "c:\\QT\\flutter\\bin", true},
      {"%QORIN_T_UNSET%\\flutter\\bin", "C:\\qt\\flutter\\bin", false},
      {"%QORIN_T_UNSET%\\flutter\\bin", "%QORIN_T_UNSET%\\flutter\\bin", true},
      {"100%%QORIN_T_DIR%", "100%C:\\qt", true},
      {"%QORIN_T_DIR", "C:\\qt", false},
      {"C:\\qt\\flutter", "C:\\qt\\flutter\\bin", false},
      {"C:\\qt\\flutter\\bin\\..", "C:\\qt\\flutter", false},
      {"", "", false},
      {" ", "C:\\qt", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pathEntryNames(c.entry, c.folder), c.want) << c.entry << " | " << c.folder;
}

#ifdef _WIN32
// The registry side, against the real registry of the test machine.
using SavedPath = qorin::testing::SavedUserPath;

TEST(RegistryPath, RefreshAppendsMachineAndExpandedUserEntries) {
  SavedPath guard;
  SavedPath::set(L"%USERPROFILE%\\qorin-test-bin;C:\\qorin-test-plain", REG_EXPAND_SZ);
  // C:\qorin-test-plain is already here in other letter case and with a trailing backslash, so the
  // refresh has to recognise it as present.
  qorin::testing::EnvGuard env{{"PATH", "C:\\first;C:\\QORIN-TEST-PLAIN\\"}};
  const std::string profile = getEnvOr("USERPROFILE");
  auto entries = registryPathEntries();
  EXPECT_NE(std::find(entries.begin(), entries.end(), profile + "\\qorin-test-bin"), entries.end());

  refreshPathFromRegistry();
  const std::string path = getEnvOr("PATH");
  // The final ";" shows that something was appended after the two original entries, which stay in
  // front.
  EXPECT_TRUE(path.starts_with("C:\\first;C:\\QORIN-TEST-PLAIN\\;")) << path;
  EXPECT_NE(path.find(";" + profile + "\\qorin-test-bin"), std::string::npos) << path;
  // The search is case-sensitive, so it would find a lower-case copy appended from the registry
  // but not the upper-case original.
  EXPECT_EQ(path.find(";C:\\qorin-test-plain"), std::string::npos) << path;
  // The PATH set above has no system32, so this entry can only have come from the registry.
  EXPECT_NE(toLower(path).find("system32"), std::string::npos) << path;
  // A second refresh finds every entry present and must leave PATH unchanged.
  refreshPathFromRegistry();
  EXPECT_EQ(getEnvOr("PATH"), path);

  broadcastEnvironmentChange();  // must return, even with nobody listening
}

// What cannot be written back exactly is refused before anything is written.
TEST(UserPathRegistry, ReadRefusesWhatItCouldNotKeep) {
  SavedPath guard;
  const DWORD number = 7;
  // The literal is split because a hex escape takes every hex digit that follows: "\xD800b" would
  // be read as one number.
  const wchar_t lone[] =
      L"C:\\a\xD800"
      L"b";
  // Used with two types below: REG_MULTI_SZ is refused for its type, REG_EXPAND_SZ for the zero
  // between the two paths.
  const wchar_t inner[] = L"C:\\a\0C:\\b";
  struct Case {
    DWORD type;
    const void* data;
    DWORD size;
  } cases[] = {
      {REG_DWORD, &number, sizeof number},
      {REG_MULTI_SZ, inner, sizeof inner},
      {REG_SZ, lone, sizeof lone},
      {REG_EXPAND_SZ, inner, sizeof inner},
      {REG_SZ, "abc", 3},  // half a character
  };
  for (const auto& c : cases) {
    SavedPath::setRaw(c.type, c.data, c.size);
    DWORD type = 0;
    // The bytes and type are taken before and after the call, to show that a refused read leaves
    // the stored value alone.
    const auto before = SavedPath::readRaw(type);
    auto got = readUserPath();
    EXPECT_FALSE(got) << c.type << " " << c.size;
    DWORD typeAfter = 0;
    EXPECT_EQ(SavedPath::readRaw(typeAfter), before);
    EXPECT_EQ(typeAfter, type);
  }
}

TEST(UserPathRegistry, RoundTripKeepsTextAndType) {
  SavedPath guard;
  SavedPath::remove();
  auto none = readUserPath();
  ASSERT_TRUE(none) << none.error().message();
  EXPECT_FALSE(none->present);
  EXPECT_EQ(none->value, "");

  // Holds what a careless round trip would change: a space before ";", a character that needs two
  // UTF-16 units, an unexpanded %NAME% and a trailing ";".
  const std::string text = "D:\\学习\\bin ;C:\\目录\\\xF0\x9F\x98\x80;%USERPROFILE%\\go\\bin;";
  for (bool expandable : {true, false}) {
    ASSERT_TRUE(writeUserPath({true, expandable, text}));
    DWORD type = 0;
    EXPECT_EQ(SavedPath::read(type).value_or(L""), win32::wide(text));
    EXPECT_EQ(type, static_cast<DWORD>(expandable ? REG_EXPAND_SZ : REG_SZ));
    auto back = readUserPath();
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_TRUE(back->present);
    EXPECT_EQ(back->expandable, expandable);
    EXPECT_EQ(back->value, text);
  }

  // Extra terminating zeros, as some tools store them, are not part of the text.
  const wchar_t padded[] = L"C:\\a;C:\\b\0\0";
  SavedPath::setRaw(REG_EXPAND_SZ, padded, sizeof padded);
  auto trimmed = readUserPath();
  ASSERT_TRUE(trimmed) << trimmed.error().message();
  EXPECT_EQ(trimmed->value, "C:\\a;C:\\b");

  // Over the limit: refused, the stored value stays.
  SavedPath::set(L"C:\\keep", REG_SZ);
  EXPECT_FALSE(writeUserPath({true, true, std::string(kMaxUserPathUnits + 1, 'x')}));
  // 32764 letters plus one character of a single UTF-16 unit make 32765, within the limit. This
  // write replaces C:\keep, so the value is planted again before the next refusal.
  ASSERT_TRUE(writeUserPath({true, true, std::string(kMaxUserPathUnits - 3, 'x') + "学"}));
  SavedPath::set(L"C:\\keep", REG_SZ);
  // 32766 letters plus a surrogate pair make 32768 units, one over the limit, although that is
  // only 32767 characters.
  EXPECT_FALSE(
      writeUserPath({true, true, std::string(kMaxUserPathUnits - 1, 'x') + "\xF0\x9F\x98\x80"}));
  DWORD type = 0;
  EXPECT_EQ(SavedPath::read(type).value_or(L""), L"C:\\keep");
}
#endif

}  // namespace
}  // namespace qorin::platform
