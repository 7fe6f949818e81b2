// A stand-in for the installers the mirror route downloads and runs, served
// by the tests' loopback mirrors in place of the real files:
//   - appends its arguments as one JSON array line to the file named by
//     QORIN_STANDIN_LOG, when that is set (what the Python installer got);
//   - given "-oDIR", as the self-extracting PortableGit is, writes
//     DIR\cmd\git.exe and DIR\bin\bash.exe (copies of itself);
//   - exits with QORIN_STANDIN_EXIT (0 when unset).
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

int run(const std::vector<std::string>& args, const fs::path& self) {
  if (const char* log = std::getenv("QORIN_STANDIN_LOG"); log && *log) {
    std::ofstream(fs::u8path(log), std::ios::app) << nlohmann::json(args).dump() << "\n";
  }
  for (const auto& a : args) {
    if (a.size() <= 2 || a.compare(0, 2, "-o") != 0) continue;
    const fs::path root = fs::u8path(a.substr(2));
    std::error_code ec;
    for (const char* sub : {"cmd/git.exe", "bin/bash.exe"}) {
      const fs::path target = root / fs::u8path(sub);
      fs::create_directories(target.parent_path(), ec);
      fs::copy_file(self, target, fs::copy_options::overwrite_existing, ec);
      if (ec) return 2;
    }
  }
  const char* code = std::getenv("QORIN_STANDIN_EXIT");
  return code && *code ? std::atoi(code) : 0;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  auto narrow = [](const wchar_t* w) {
    int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
    return s;
  };
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(narrow(argv[i]));
  wchar_t self[32768];
  DWORD n = GetModuleFileNameW(nullptr, self, 32768);
  self[n < 32768 ? n : 0] = 0;
  return run(args, fs::path(self));
}
#else
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return run(args, fs::read_symlink("/proc/self/exe"));
}
#endif
