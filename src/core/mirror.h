// The second route for the components whose official installer the product
// pins (Node.js, Git for Windows, Python): the very file from a mirror in
// mainland China, checked against the length, SHA-256 and first bytes we
// ship, then run through the confirmation gate; winget stays the fallback.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/io.h"
#include "catalog/components.h"
#include "downloader/downloader.h"
#include "platform/os.h"

namespace qorin::core {

class Host;

// Node.js, Git and Python from a mirror, checked against the hash we ship;
// the pinned installers are Windows programs.
inline constexpr bool kMirrorInstalls = platform::kWindows;

// A pinned release with its sources spelled out: the table's row, or the
// rows of a development build's test file.
struct MirrorRelease {
  std::string title;    // "Git for Windows"
  std::string version;  // "2.47.1"
  std::string file;     // the official file name
  std::string downloadPage;
  catalog::PinnedKind kind = catalog::PinnedKind::WindowsInstallerPackage;
  // Mirrors first, the publisher last; each carries the pinned length,
  // SHA-256 and first bytes.
  std::vector<downloader::Source> sources;
};

MirrorRelease mirrorReleaseOf(const catalog::PinnedRelease& row);

// The rows a development build reads instead of the table: a JSON object
// {"releases":[{"key","version","file","sha256","size","maxBytes","urls":[...]}]}
// ("size" and "maxBytes" may be left out). A
// component without a row there has no mirror route; the title, kind and
// download page still come from the table.
Result<std::optional<MirrorRelease>> devMirrorRelease(std::string_view text, std::string_view key,
                                                      const catalog::PinnedRelease& row);

// What the install does after the mirror route ended with `result`.
enum class AfterMirror {
  Done,          // installed
  Stop,          // the user declined: nothing else is tried
  UseWinget,     // try winget as before
  NoOtherRoute,  // no winget: fail and name the publisher's page
};
AfterMirror afterMirror(const Status& result, bool wingetPresent);

// The command that installs the downloaded `file`; `gitRoot` is where
// PortableGit unpacks (unused for the others).
struct InstallCommand {
  std::string program;
  std::vector<std::string> args;
};
InstallCommand mirrorInstallCommand(catalog::PinnedKind kind, const std::string& file,
                                    const std::string& gitRoot);

// %LOCALAPPDATA%\Programs\Git: where Git for Windows installs for one user,
// and where the Git Bash search already looks.
Result<std::string> userGitRoot();

// Downloads, verifies, confirms and runs the installer; the downloaded file
// is gone afterwards whatever the result. Git's cmd folder goes on the
// user's PATH.
Status installFromMirror(Host& host, const MirrorRelease& release, Reader& in, Writer& out);

}  // namespace qorin::core
