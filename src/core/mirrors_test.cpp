// The tools' own settings pointed at the mirrors: the user's choices kept,
// every change recorded and undone exactly.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include "catalog/addresses.h"
#include "core/app.h"
#include "core/mirrors.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "sources/record.h"
#include "support/installer_test_host.h"

namespace qorin::core {
namespace {

using testhost::InstallerTest;
using testhost::Output;
namespace t = qorin::testing;

// A tool's settings file with other content of the user's around the one key.
struct FileTool {
  MirrorTool tool;
  std::string others;                                      // the rest of the file
  std::function<std::string(const std::string&)> withKey;  // the key's lines holding a value
  std::string publicValue;                                 // "" when the tool has none to hold
  std::string usersValue;
};

const FileTool kFileTools[] = {
    {MirrorTool::NPM, "; mine\n//h.example/:_authToken=${NPM_TOKEN}\n",
     [](const std::string& v) { return "registry=" + v + "\n"; },
     std::string(catalog::addresses::kPublicNPMRegistry) + "/", "https://npm.corp.example/"},
    {MirrorTool::Pip, "[install]\nuser = true\n",
     [](const std::string& v) { return "\n[global]\nindex-url = " + v + "\n"; },
     catalog::addresses::kPublicPipIndex, "https://pypi.corp.example/simple"},
    {MirrorTool::Go, "GOPRIVATE=corp.example\n",
     [](const std::string& v) { return "GOPROXY=" + v + "\n"; },
     std::string(catalog::addresses::kPublicGoProxy) + ",direct", "https://goproxy.corp.example"},
    {MirrorTool::Rust, "[net]\nretry = 3\n",
     [](const std::string& v) {
       return "\n[source.crates-io]\nreplace-with = \"" + v + "\"\n\n[source." + v +
              "]\nregistry = \"sparse+https://crates.corp.example/\"\n";
     },
     "", "corp"},
};

class MirrorSettings : public InstallerTest {
 protected:
  std::vector<ToolSetting> settings(MirrorTool tool, const std::string& mirror) {
    auto s = toolSettings(host_, tool, mirror);
    EXPECT_TRUE(s) << s.error().message();
    return s ? *s : std::vector<ToolSetting>{};
  }
  std::vector<SettingOutcome> apply(MirrorTool tool, const std::string& mirror) {
    return applySettings(host_, settings(tool, mirror));
  }
  std::vector<RestoreOutcome> reset() {
    auto r = restoreSettings(host_);
    EXPECT_TRUE(r) << r.error().message();
    return r ? *r : std::vector<RestoreOutcome>{};
  }
  std::optional<std::string> valueOf(const ToolSetting& s) {
    auto v = readSetting(host_, s);
    EXPECT_TRUE(v) << v.error().message();
    return v ? *v : std::nullopt;
  }
};

// Absent, the public default, the user's own, and ours from an earlier run:
// the first two and the last are replaced, the user's is kept; reset puts
// every file back byte for byte.
TEST_F(MirrorSettings, EachToolEachStartingPoint) {
  enum Start { Absent, Public, Users, Ours };
  for (const auto& ft : kFileTools) {
    for (Start start : {Absent, Public, Users, Ours}) {
      if (start == Public && ft.publicValue.empty()) continue;
      SCOPED_TRACE(std::string(mirrorToolName(ft.tool)) + " start " + std::to_string(start));
      const auto mine = settings(ft.tool, "https://mirror.example/base");
      ASSERT_FALSE(mine.empty());
      const std::string file = mine.front().place;
      std::string original = ft.others;
      if (start == Public) original += ft.withKey(ft.publicValue);
      if (start == Users) original += ft.withKey(ft.usersValue);
      t::writeText(file, original);
      if (start == Ours) {
        // An earlier run wrote another mirror; it counts as ours.
        for (const auto& o : apply(ft.tool, "https://earlier.example")) {
          EXPECT_EQ(o.kind, SettingOutcome::Written) << o.error;
        }
      }
      auto outcomes = apply(ft.tool, "https://mirror.example/base");
      const std::string after = t::readText(file);
      EXPECT_TRUE(after.starts_with(ft.others)) << after;
      if (start == Users) {
        EXPECT_EQ(outcomes.front().kind, SettingOutcome::KeptUsers);
        EXPECT_EQ(after, original);
        EXPECT_NE(keptHint(outcomes.front()).find(ft.usersValue), std::string::npos);
      } else {
        for (const auto& o : outcomes) {
          // Cargo's replacement already names our table after an earlier run.
          EXPECT_TRUE(o.kind == SettingOutcome::Written || o.kind == SettingOutcome::AlreadySet)
              << o.kind << o.error;
          EXPECT_EQ(valueOf(o.setting), o.setting.value);
        }
        // Again: nothing to do, and the record still leads back to the start.
        for (const auto& o : apply(ft.tool, "https://mirror.example/base")) {
          EXPECT_EQ(o.kind, SettingOutcome::AlreadySet);
        }
      }
      reset();
      EXPECT_EQ(t::readText(file), original);
      EXPECT_FALSE(t::exists(*sources::RecordPath()));
      (void)platform::removeFile(file);
    }
  }
}

TEST_F(MirrorSettings, AFileWeCreatedGoesAgainOnReset) {
  const auto s = settings(MirrorTool::Pip, "https://mirror.example/simple");
  ASSERT_FALSE(t::exists(s.front().place));
  apply(MirrorTool::Pip, "https://mirror.example/simple");
  EXPECT_EQ(t::readText(s.front().place), "[global]\nindex-url = https://mirror.example/simple\n");
  reset();
  EXPECT_FALSE(t::exists(s.front().place));
}

// A value the user changed after we wrote it is theirs: reset leaves it.
TEST_F(MirrorSettings, ResetLeavesWhatTheUserChangedSince) {
  const auto s = settings(MirrorTool::NPM, "https://mirror.example");
  apply(MirrorTool::NPM, "https://mirror.example");
  t::writeText(s.front().place, "registry=https://mine.example/\n");
  auto r = reset();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].kind, RestoreOutcome::ChangedSince);
  EXPECT_EQ(t::readText(s.front().place), "registry=https://mine.example/\n");
  EXPECT_FALSE(t::exists(*sources::RecordPath()));
}

TEST_F(MirrorSettings, DamagedFilesAreRefusedAndLeftAlone) {
  for (MirrorTool tool : {MirrorTool::Pip, MirrorTool::Rust}) {
    SCOPED_TRACE(mirrorToolName(tool));
    const auto s = settings(tool, "https://mirror.example");
    const std::string damaged = "[global\nindex-url https://x\n";
    t::writeText(s.front().place, damaged);
    Output out;
    writeToolMirror(host_, tool, out);
    EXPECT_EQ(t::readText(s.front().place), damaged);
    EXPECT_TRUE(out.str().starts_with("[提示] 未能设置 " + std::string(mirrorToolName(tool)) +
                                      " 的国内源："))
        << out.str();
    EXPECT_NE(out.str().find("格式有误，为免损坏未作修改"), std::string::npos) << out.str();
    EXPECT_FALSE(t::exists(*sources::RecordPath()));
  }
}

// The user environment of Windows, through the host: Go before it is
// installed, the Rust toolchain server and Flutter, each derived from one
// address by the default mirror's layout.
TEST_F(MirrorSettings, UserEnvironmentValuesAndTheirWayBack) {
  host_.userEnvironment = true;
  host_.userEnv["PUB_HOSTED_URL"] = catalog::addresses::kPublicPubSite;
  host_.userEnv["RUSTUP_DIST_SERVER"] = "https://rust.corp.example";
  const auto before = host_.userEnv;
  for (MirrorTool tool : {MirrorTool::Go, MirrorTool::Rust, MirrorTool::Flutter}) {
    apply(tool, "https://m.example/x/");
  }
  EXPECT_EQ(host_.userEnv["GOPROXY"], "https://m.example/x,direct");
  EXPECT_EQ(host_.userEnv["RUSTUP_DIST_SERVER"], "https://rust.corp.example");  // the user's
  EXPECT_EQ(host_.userEnv["RUSTUP_UPDATE_ROOT"], "https://m.example/x/rustup");
  EXPECT_EQ(host_.userEnv["PUB_HOSTED_URL"], "https://m.example/x/dart-pub");
  EXPECT_EQ(host_.userEnv["FLUTTER_STORAGE_BASE_URL"], "https://m.example/x/flutter");
  EXPECT_GE(host_.envChanges, 1);
  const auto cargo = settings(MirrorTool::Rust, "https://m.example/x").back();
  EXPECT_EQ(valueOf(cargo), "sparse+https://m.example/x/index/");
  reset();
  EXPECT_EQ(host_.userEnv, before);
  EXPECT_FALSE(t::exists(cargo.place));
}

// A user's own Cargo replacement keeps our source table out of the file too.
TEST_F(MirrorSettings, CargoTableOnlyServesOurReplacement) {
  const auto s = settings(MirrorTool::Rust, "https://m.example");
  const std::string users = "[source.crates-io]\nreplace-with = \"corp\"\n";
  t::writeText(s.front().place, users);
  auto o = apply(MirrorTool::Rust, "https://m.example");
  ASSERT_EQ(o.size(), 2u);
  EXPECT_EQ(o[0].kind, SettingOutcome::KeptUsers);
  EXPECT_EQ(o[1].kind, SettingOutcome::Skipped);
  EXPECT_EQ(t::readText(s.front().place), users);
}

TEST_F(MirrorSettings, ListingSaysWhoseEachSettingIs) {
  const auto npm = settings(MirrorTool::NPM, "x").front();
  const auto pip = settings(MirrorTool::Pip, "x").front();
  const auto go = settings(MirrorTool::Go, "x").front();
  t::writeText(npm.place, "registry=https://npm.corp.example/\n");
  apply(MirrorTool::Pip, "https://pip.example/simple");
  App app(host_);
  Output out;
  ASSERT_TRUE(app.Sources({}, out));
  for (const std::string& line :
       {" npm registry: https://npm.corp.example/（" + npm.place + "，你自己的设置）\n",
        " pip index-url: https://pip.example/simple（" + pip.place + "，本工具设置）\n",
        " go GOPROXY: 未设置（" + go.place + "，使用工具默认源）\n"}) {
    EXPECT_NE(out.str().find(line), std::string::npos) << line << out.str();
  }
}

class MirrorInstallers : public InstallerTest {};

// The installers write silently; only a kept setting of the user's speaks,
// once per run however many components use the tool.
TEST_F(MirrorInstallers, PresetWritesEachToolOnceAndNamesAKeptSetting) {
  host_.tool("node");
  host_.reply("node", {testhost::Reply{.out = "v20.11.0\n"}});
  host_.tool("npm");
  host_.tool("claude");
  host_.reply("claude", {testhost::Reply{.out = "1.0.0\n"}});
  host_.tool("go");
  host_.reply("go", {testhost::Reply{.out = "go version go1.22.1 linux/amd64\n"}});
  host_.tool("code");
  host_.reply("code", {testhost::Reply{.out = "1.90.0\n"}});
  host_.tool("mysql");
  host_.tool("winget");
  const std::string npmrc = platform::joinPath(tmp_.path(), ".npmrc");
  t::writeText(npmrc, "registry=https://npm.corp.example/\n");
  App app(host_);
  Output out;
  env_.set("QORIN_ASSUME_YES", "1");
  StringReader in("");
  ASSERT_TRUE(app.Preset("web", in, out)) << out.str();
  const std::string hint = "[提示] npm 已有你自己的设置 registry=https://npm.corp.example/（" +
                           npmrc + "），保持不变。\n";
  size_t first = out.str().find(hint);
  ASSERT_NE(first, std::string::npos) << out.str();
  EXPECT_EQ(out.str().find(hint, first + 1), std::string::npos) << out.str();
  EXPECT_EQ(t::readText(npmrc), "registry=https://npm.corp.example/\n");
  const auto goenv = toolSettings(host_, MirrorTool::Go, "x")->front().place;
  EXPECT_EQ(t::readText(goenv),
            std::string("GOPROXY=") + catalog::addresses::kDefaultGoProxy + ",direct\n");
}

#ifdef _WIN32
// The Windows places: the profile's .npmrc, pip.ini and Go's env file in the
// roaming application data, Cargo's file in the profile; Go goes to the user
// environment until it is installed.
TEST_F(MirrorSettings, WindowsPlaces) {
  host_.userEnvironment = true;
  const std::string appData = tmp_.file("config");
  using platform::joinPath;
  EXPECT_EQ(settings(MirrorTool::NPM, "x").front().place, joinPath(tmp_.path(), ".npmrc"));
  EXPECT_EQ(settings(MirrorTool::Pip, "x").front().place, joinPath({appData, "pip", "pip.ini"}));
  EXPECT_EQ(settings(MirrorTool::Go, "x").front().format, "env");
  host_.tool("go");
  EXPECT_EQ(settings(MirrorTool::Go, "x").front().place, joinPath({appData, "go", "env"}));
  EXPECT_EQ(settings(MirrorTool::Rust, "x").back().place,
            joinPath({tmp_.path(), ".cargo", "config.toml"}));
}

std::optional<std::wstring> registryValue(const wchar_t* name, DWORD& type) {
  std::wstring buf(4096, L'\0');
  DWORD size = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
  if (RegGetValueW(HKEY_CURRENT_USER, L"Environment", name,
                   RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &type, buf.data(),
                   &size) != ERROR_SUCCESS)
    return std::nullopt;
  buf.resize(wcslen(buf.c_str()));
  return buf;
}

// The real registry of the test machine: values written with their type
// kept, into this process's environment too, and removed again by reset.
TEST_F(MirrorSettings, UserEnvironmentInTheRegistry) {
  Host& real = systemHost();
  for (const wchar_t* n : {L"PUB_HOSTED_URL", L"FLUTTER_STORAGE_BASE_URL"}) {
    DWORD type = 0;
    ASSERT_FALSE(registryValue(n, type)) << "the test machine has its own Flutter settings";
  }
  {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Environment", 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const wchar_t v[] = L"https://pub.dev";
    RegSetValueExW(key, L"PUB_HOSTED_URL", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(v),
                   sizeof v);
    RegCloseKey(key);
  }
  auto s = toolSettings(real, MirrorTool::Flutter, "https://m.example");
  ASSERT_TRUE(s);
  ASSERT_EQ(s->size(), 2u);
  for (const auto& o : applySettings(real, *s))
    EXPECT_EQ(o.kind, SettingOutcome::Written) << o.error;
  DWORD type = 0;
  EXPECT_EQ(registryValue(L"PUB_HOSTED_URL", type), L"https://m.example/dart-pub");
  EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));  // the type it had
  EXPECT_EQ(registryValue(L"FLUTTER_STORAGE_BASE_URL", type), L"https://m.example/flutter");
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(platform::getEnv("FLUTTER_STORAGE_BASE_URL"), "https://m.example/flutter");
  auto r = restoreSettings(real);
  ASSERT_TRUE(r);
  EXPECT_EQ(registryValue(L"PUB_HOSTED_URL", type), L"https://pub.dev");
  EXPECT_FALSE(registryValue(L"FLUTTER_STORAGE_BASE_URL", type));
  EXPECT_FALSE(platform::getEnv("FLUTTER_STORAGE_BASE_URL"));
  EXPECT_EQ(platform::getEnv("PUB_HOSTED_URL"), "https://pub.dev");
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Environment", 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
    RegDeleteValueW(key, L"PUB_HOSTED_URL");
    RegCloseKey(key);
  }
  (void)platform::unsetEnv("PUB_HOSTED_URL");
}
#endif

}  // namespace
}  // namespace qorin::core
