#include <gtest/gtest.h>
#include <filesystem>

#include "core/app.h"
#include "core/docs.h"
#include "support/installer_test_host.h"
#include "platform/env.h"
#include "platform/fs.h"

namespace qorin::core {
namespace {

using testhost::InstallerTest;
using testhost::Reply;

class DocsTest : public InstallerTest {
 protected:
  DocsTest() : project_(tmp_.file("my [proj]")) {
    for (const char* f : {"b.md", "a.md", "notes.txt", "UPPER.MD", "docs/z.md", "docs/deeper/x.md",
                          "dir.md/inner.md"}) {
      qorin::testing::writeText(platform::joinPath(project_, f), "# x\n");
    }
  }
  Status docs(std::string_view dir) {
    App app(host_);
    return app.Docs(dir, out_);
  }
  std::string project_;
  testhost::Output out_;
};

TEST_F(DocsTest, CollectsTheFolderAndItsDocsSubfolderOnly) {
  auto got = collectMarkdown(project_);
  ASSERT_TRUE(got);
  const std::vector<std::string> want{platform::joinPath(project_, "a.md"),
                                      platform::joinPath(project_, "b.md"),
                                      platform::joinPath({project_, "docs", "z.md"})};
  EXPECT_EQ(*got, want);
  auto missing = collectMarkdown(tmp_.file("nothing here"));
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing->empty());
}

TEST_F(DocsTest, OpensAbsolutePathsDetachedInTheFolder) {
  host_.tool("code");
  const std::string cwd = tmp_.path();
  // A relative folder is resolved against the working folder.
  struct Chdir {
    std::string old;
    explicit Chdir(const std::string& to) : old(platform::absPath(".").value_or(".")) {
      EXPECT_TRUE(std::filesystem::exists(to));
      std::filesystem::current_path(to);
    }
    ~Chdir() { std::filesystem::current_path(old); }
  } chdir(cwd);
  qorin::testing::writeText(platform::joinPath(cwd, "a.md"), "decoy");
  ASSERT_TRUE(docs("my [proj]"));
  EXPECT_EQ(out_.str(), "[提示] 已用 VS Code 打开 3 个需求文档。\n");
  ASSERT_EQ(host_.detached.size(), 1u);
  const auto& cmd = host_.detached[0];
  EXPECT_EQ(cmd.program, "/fake/bin/code");
  EXPECT_EQ(cmd.dir, "my [proj]");
  ASSERT_EQ(cmd.args.size(), 3u);
  EXPECT_EQ(cmd.args[0], platform::absPath(platform::joinPath("my [proj]", "a.md")).value_or(""));
  for (const auto& a : cmd.args) EXPECT_TRUE(platform::isAbsPath(a)) << a;
  EXPECT_TRUE(host_.runs.empty());
}

TEST_F(DocsTest, Failures) {
  auto missing = docs(tmp_.file("gone"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "目录不存在：" + tmp_.file("gone"));

  host_.tool("code");
  const std::string empty = tmp_.file("empty");
  ASSERT_TRUE(platform::mkdirAll(empty));
  auto none = docs(empty);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "目录里没有 Markdown 文档（*.md）：" + empty);

  host_.detachError = "找不到文件";
  auto start = docs(project_);
  ASSERT_FALSE(start);
  EXPECT_EQ(start.error().message(), "打开 VS Code 失败：找不到文件");
}

// code.cmd runs through cmd.exe, which takes at most 8,191 characters: a
// longer line is refused before anything starts, with the number found.
TEST_F(DocsTest, ALauncherLineTooLongForCmdExeIsRefusedBeforeStarting) {
  struct Case {
    std::string launcher;
    std::string stem;  // of each document's name
    int count;
    bool starts;
  } cases[] = {
      {"C:\\VS Code\\bin\\code.cmd", "a-rather-long-requirement-document-name-number-", 150, false},
      {"C:\\VS Code\\bin\\CODE.CMD", "a-rather-long-requirement-document-name-number-", 150, false},
      // The limit counts characters, not UTF-8 bytes: this line is longer
      // than 8,191 bytes but well under 8,191 characters.
      {"C:\\VS Code\\bin\\code.cmd",
       "需求文档需求文档需求文档需求文档需求文档需求文档需求文档需求文档-", 60, true},
      {"C:\\VS Code\\bin\\code.cmd", "short-", 3, true},
      // A program started directly is not bound by cmd.exe's limit.
      {"/fake/bin/code", "a-rather-long-requirement-document-name-number-", 150, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.launcher + " " + std::to_string(c.count));
    const std::string folder = tmp_.file("many" + std::to_string(n++));
    for (int i = 0; i < c.count; ++i) {
      qorin::testing::writeText(
          platform::joinPath(folder, c.stem + std::to_string(1000 + i) + ".md"), "# x\n");
    }
    host_ = testhost::FakeHost();
    host_.onPath["code"] = c.launcher;
    out_.clear();
    auto s = docs(folder);
    if (c.starts) {
      ASSERT_TRUE(s) << s.error().message();
      ASSERT_EQ(host_.detached.size(), 1u);
      EXPECT_EQ(host_.detached[0].args.size(), static_cast<size_t>(c.count));
      continue;
    }
    ASSERT_FALSE(s);
    EXPECT_EQ(
        s.error().message(),
        "找到 150 个 Markdown 文档，但它们的路径合起来超出了 Windows 命令行的长度上限（8191 个字符），无法一次交给 VS Code 打开。请把文档分到几个文件夹里分别打开，或在 VS Code 里用“打开文件夹”直接打开：" +
            folder);
    EXPECT_TRUE(host_.detached.empty());
    EXPECT_EQ(out_.str(), "");
  }
}

TEST_F(DocsTest, InstallsVSCodeFirstWhenMissing) {
  host_.tool("winget");
  host_.reply("winget", {Reply{.effect = [this] { host_.registryTool("code"); }}});
  const std::string empty = tmp_.file("empty");
  ASSERT_TRUE(platform::mkdirAll(empty));
  auto s = docs(empty);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "目录里没有 Markdown 文档（*.md）：" + empty);
  EXPECT_TRUE(
      out_.str().starts_with("[提示] 未检测到 VS Code，正在先安装……\n"
                             "将执行：winget install --id Microsoft.VisualStudioCode"));
  EXPECT_NE(out_.str().find("安装可能需要系统授权。输入 yes 确认："), std::string::npos);
  EXPECT_EQ(host_.runsOf("winget").size(), 1u);

  host_ = testhost::FakeHost();
  host_.tool("winget");
  host_.reply("winget", {Reply{.code = 1}});
  auto failed = docs(project_);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(),
            "VS Code 安装未成功：VS Code 安装未成功，可稍后重试：命令执行失败：exit status 1");

  host_.reply("winget", {Reply{}});
  auto notOnPath = docs(project_);
  ASSERT_FALSE(notOnPath);
  EXPECT_EQ(notOnPath.error().message(), "VS Code 刚装好尚未加入 PATH，请重启本工具后再试");
}

}  // namespace
}  // namespace qorin::core
