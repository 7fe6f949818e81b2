// One key changed in the tools' settings files, every other byte kept.
#include <gtest/gtest.h>

#include "sources/toolfiles.h"

namespace qorin::sources {
namespace {

// One row of the table of edits. An oldValue of nullopt says that before does not set the key, and
// it also switches on the byte for byte check of the way back.
struct EditCase {
  const char* name;
  FileFormat format;
  KeyRef key;
  std::string before;
  std::optional<std::string> oldValue;  // what readKey finds in `before`
  std::string after;                    // with the key set to "NEW"
};

// Each case also checks the way back: removing the key from a file that did
// not have it before gives the file back byte for byte.
TEST(ToolFiles, SetsTheOneKeyAndKeepsEverythingElse) {
  // The rows take setKey through replacing a value, adding a line to an existing section and
  // adding a whole section. In the row with [scope], the registry inside the section is a
  // different key, so the old value is nullopt and the new line goes above the header. In the CRLF
  // row the old last line gains a line end and the new one has none.
  const EditCase cases[] = {
      {"npmrc absent", FileFormat::Npmrc, {"", "registry"}, "", std::nullopt, "registry=NEW\n"},
      {"npmrc other lines kept, CRLF",
       FileFormat::Npmrc,
       {"", "registry"},
       "; mine\r\n//host/:_authToken=${TOKEN}\r\nsave-exact=true",
       std::nullopt,
       "; mine\r\n//host/:_authToken=${TOKEN}\r\nsave-exact=true\r\nregistry=NEW"},
      {"npmrc replaced in place",
       FileFormat::Npmrc,
       {"", "registry"},
       "a=1\nregistry = \"https://old/\"\nb=2\n",
       "https://old/",
       "a=1\nregistry = NEW\nb=2\n"},
      {"npmrc top level before a section",
       FileFormat::Npmrc,
       {"", "registry"},
       "a=1\n[scope]\nregistry=x\n",
       std::nullopt,
       "a=1\nregistry=NEW\n[scope]\nregistry=x\n"},
      {"pip absent",
       FileFormat::Ini,
       {"global", "index-url"},
       "",
       std::nullopt,
       "[global]\nindex-url = NEW\n"},
      {"pip new section after others",
       FileFormat::Ini,
       {"global", "index-url"},
       "[install]\nuser = true\n",
       std::nullopt,
       "[install]\nuser = true\n\n[global]\nindex-url = NEW\n"},
      {"pip key added to its section",
       FileFormat::Ini,
       {"global", "index-url"},
       "# c\n[global]\ntimeout = 60\n\n[install]\nuser = true\n",
       std::nullopt,
       "# c\n[global]\ntimeout = 60\nindex-url = NEW\n\n[install]\nuser = true\n"},
      {"pip underscore spelling replaced",
       FileFormat::Ini,
       {"global", "index-url"},
       "[global]\nINDEX_URL: https://corp/simple\n  extra\ntimeout=5\n",
       "https://corp/simple",
       "[global]\nINDEX_URL: NEW\ntimeout=5\n"},
      {"pip BOM kept",
       FileFormat::Ini,
       {"global", "index-url"},
       "\xEF\xBB\xBF[global]\n",
       std::nullopt,
       "\xEF\xBB\xBF[global]\nindex-url = NEW\n"},
      {"go env",
       FileFormat::GoEnv,
       {"", "GOPROXY"},
       "GOPRIVATE=corp\n",
       std::nullopt,
       "GOPRIVATE=corp\nGOPROXY=NEW\n"},
      {"go env replaced",
       FileFormat::GoEnv,
       {"", "GOPROXY"},
       "GOPROXY=https://p,direct\nX=1",
       "https://p,direct",
       "GOPROXY=NEW\nX=1"},
      {"cargo absent",
       FileFormat::Toml,
       {"source.crates-io", "replace-with"},
       "",
       std::nullopt,
       "[source.crates-io]\nreplace-with = \"NEW\"\n"},
      {"cargo others kept",
       FileFormat::Toml,
       {"source.crates-io", "replace-with"},
       "# build\n[build]\njobs = 4\nrustflags = [\n  \"-C\", # why\n  \"x\",\n]\n\n[net]\nretry = "
       "3\n",
       std::nullopt,
       "# build\n[build]\njobs = 4\nrustflags = [\n  \"-C\", # why\n  \"x\",\n]\n\n[net]\nretry = "
       "3\n\n[source.crates-io]\nreplace-with = \"NEW\"\n"},
      {"cargo replaced in quoted table",
       FileFormat::Toml,
       {"source.crates-io", "replace-with"},
       "[source.\"crates-io\"]\nreplace-with = 'corp'\n\n[source.corp]\nregistry = \"x\"\n",
       "corp",
       "[source.\"crates-io\"]\nreplace-with = \"NEW\"\n\n[source.corp]\nregistry = \"x\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto old = readKey(c.format, c.before, c.key);
    // Stops the test here, since the value behind a failed result is read on the next line.
    ASSERT_TRUE(old) << old.error().message();
    EXPECT_EQ(*old, c.oldValue);
    auto after = setKey(c.format, c.before, c.key, "NEW");
    ASSERT_TRUE(after) << after.error().message();
    EXPECT_EQ(*after, c.after);
    // Reading the edited text again shows that the new line is found under the right section and,
    // for TOML, that the added quotes come off.
    auto now = readKey(c.format, *after, c.key);
    ASSERT_TRUE(now);
    EXPECT_EQ(*now, std::optional<std::string>("NEW"));
    // The section may be dropped only if the edit created it, so the question is put to the text
    // before the edit. The BOM row starts with a bare [global] that must stay when it is empty
    // again, while the header added to an empty file must go. With an old value this call sets the
    // key instead and the flag has no effect.
    auto back = setKey(c.format, *after, c.key, c.oldValue,
                       !sectionPresent(c.format, c.before, c.key.section));
    ASSERT_TRUE(back);
    // Restoring an old value need not bring back its spelling: 'corp' returns as "corp" in double
    // quotes, and the npm URL returns without its quotes. So the bytes are compared only where the
    // key was absent.
    if (!c.oldValue) {
      EXPECT_EQ(*back, c.before);
    }
    // Holds for both kinds of row: the old value is back, or the key is gone again.
    EXPECT_EQ(*readKey(c.format, *back, c.key), c.oldValue);
  }
}

// What the tool itself would refuse, or what this editor cannot change in
// place, is refused, so the caller leaves the file alone.
TEST(ToolFiles, RefusesDamagedFiles) {
  // Damage counts wherever it is: the repeated [net] table and the GBK bytes in a comment have
  // nothing to do with the key asked for. The inline table is valid TOML and is refused only
  // because its one member cannot be changed in place.
  const struct {
    const char* name;
    FileFormat format;
    KeyRef key;
    std::string text;
  } cases[] = {
      {"pip line without =", FileFormat::Ini, {"global", "index-url"}, "[global]\njunk line\n"},
      {"pip key before any section", FileFormat::Ini, {"global", "index-url"}, "timeout = 5\n"},
      {"pip duplicate section",
       FileFormat::Ini,
       {"global", "index-url"},
       "[global]\na=1\n[global]\nb=2\n"},
      {"pip GBK bytes", FileFormat::Ini, {"global", "index-url"}, "[global]\n# \xD6\xD0\n"},
      {"cargo unclosed header",
       FileFormat::Toml,
       {"source.crates-io", "replace-with"},
       "[source.crates-io\n"},
      {"cargo duplicate table",
       FileFormat::Toml,
       {"source.crates-io", "replace-with"},
       "[net]\nretry = 1\n[net]\nx = 2\n"},
      {"cargo unfinished array",
       FileFormat::Toml,
       {"source.crates-io", "replace-with"},
       "[build]\nrustflags = [\n \"x\",\n"},
      {"cargo stray text",
       FileFormat::Toml,
       {"source.crates-io", "replace-with"},
       "[net]\nnonsense\n"},
      {"cargo inline table",
       FileFormat::Toml,
       {"source.crates-io", "replace-with"},
       "[source]\ncrates-io = { replace-with = \"corp\" }\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Reading has to fail as well, so a damaged file is not mistaken for one that lacks the key.
    EXPECT_FALSE(readKey(c.format, c.text, c.key));
    EXPECT_FALSE(setKey(c.format, c.text, c.key, "NEW"));
  }
}

TEST(ToolFiles, RemovingTheLastKeyDropsTheSectionWeAdded) {
  // CRLF line ends show that the blank line and the header added by the edit follow the file's
  // style too.
  const std::string original = "[install]\r\nuser = true\r\n";
  auto added = setKey(FileFormat::Ini, original, {"global", "index-url"}, "NEW");
  ASSERT_TRUE(added);
  EXPECT_EQ(*added, "[install]\r\nuser = true\r\n\r\n[global]\r\nindex-url = NEW\r\n");
  // Leaves dropEmptySection at its default of true. With the key gone [global] is empty and ends
  // the file, so the header and the one blank line above it go.
  auto removed = setKey(FileFormat::Ini, *added, {"global", "index-url"}, std::nullopt);
  ASSERT_TRUE(removed);
  EXPECT_EQ(*removed, original);
  // A section that still holds something of the user's stays.
  auto kept = setKey(FileFormat::Ini, "[global]\ntimeout = 5\nindex-url = x\n",
                     {"global", "index-url"}, std::nullopt);
  // timeout is still in the section, so its header remains.
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, "[global]\ntimeout = 5\n");
}

}  // namespace
}  // namespace qorin::sources
