// The file writing module on its own: names of descriptors, extensions in any case, names that
// end in a folder, and links that lead to a descriptor. The picture files' behaviour (replacing,
// failures, permissions, links, fifos) is tested through the canvas, which writes them.
#include "filewrite.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <string_view>
#include <vector>

namespace {

std::string WriteError(const std::string& fileName, std::string_view bytes = "bytes") {
  try {
    WriteFileBytes(fileName, bytes);
  } catch (const EFileWriteError& error) {
    return error.what();
  }
  return "no error";
}

// A folder of the test's own, removed with what it holds.
struct TFolder {
  std::string Path;
  TFolder() {
    std::string pattern = testing::TempDir() + "filewrite-XXXXXX";
    Path = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
  }
  ~TFolder() {
    std::error_code ignored;
    if (!Path.empty()) std::filesystem::remove_all(Path, ignored);
  }
  std::string operator/(const std::string& name) const { return Path + "/" + name; }
};

TEST(DescriptorNamed, NamesOfOpenDescriptors) {
  const struct {
    std::string_view Name;
    int Descriptor;
  } cases[] = {
      {"/dev/stdout", 1},        {"/dev/stderr", 2},        {"/dev/stdin", 0},
      {"/dev/fd/0", 0},          {"/dev/fd/7", 7},          {"/dev/fd/0012", 12},
      {"/proc/self/fd/1", 1},    {"/proc/self/fd/255", 255}, {"/dev/fd/", -1},
      {"/dev/fd/-1", -1},        {"/dev/fd/+1", -1},        {"/dev/fd/1x", -1},
      {"/dev/fd/1/", -1},        {"/dev/fd/99999999999", -1}, {"/dev/stdout2", -1},
      {"dev/stdout", -1},        {"/proc/1/fd/1", -1},      {"-", -1},
      {"", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Name));
    EXPECT_EQ(DescriptorNamed(c.Name), c.Descriptor);
  }
}

TEST(EndsWithExtension, AsciiLettersInAnyCase) {
  EXPECT_TRUE(EndsWithExtension("PLOT.BMP", ".bmp"));
  EXPECT_TRUE(EndsWithExtension(".bmp", ".BMP"));
  EXPECT_FALSE(EndsWithExtension("bmp", ".bmp"));
  // Only ASCII letters have a case: a byte above 127 matches only itself.
  EXPECT_FALSE(EndsWithExtension("a.\xc1", ".\xe1"));
}

// A name that ends in a folder of its own is told in the system's words.
TEST(WriteFileBytes, NamesThatEndInAFolder) {
  const TFolder folder;
  ASSERT_FALSE(folder.Path.empty());
  ASSERT_EQ(close(open((folder / "file").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600)), 0);
  const struct {
    std::string Name;
    std::string Reason;
  } cases[] = {
      {folder.Path, "Is a directory"},
      {folder.Path + "/", "Is a directory"},
      {folder / ".", "Is a directory"},
      {folder / "..", "Is a directory"},
      {folder / "file/", "Not a directory"},
      {folder / "file/x", "Not a directory"},
      {folder / "missing/x", "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(WriteError(c.Name), "Cannot write file " + c.Name + ": " + c.Reason);
  }
}

// A link to a descriptor's name writes to the descriptor, and the link stays.
TEST(WriteFileBytes, LinkToADescriptorName) {
  const TFolder folder;
  ASSERT_FALSE(folder.Path.empty());
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  const std::string link = folder / "out.bmp";
  ASSERT_EQ(symlink(("/dev/fd/" + std::to_string(ends[1])).c_str(), link.c_str()), 0);
  EXPECT_EQ(WriteError(link, "through the pipe"), "no error");
  close(ends[1]);
  char received[64] = {};
  EXPECT_EQ(read(ends[0], received, sizeof received - 1), 16);
  EXPECT_STREQ(received, "through the pipe");
  close(ends[0]);
  struct stat entry {};
  ASSERT_EQ(lstat(link.c_str(), &entry), 0);
  EXPECT_TRUE(S_ISLNK(entry.st_mode));
  EXPECT_EQ(WriteError("/dev/fd/" + std::to_string(ends[1])),
            "Cannot write file /dev/fd/" + std::to_string(ends[1]) + ": Bad file descriptor");
}


std::string Contents(const std::string& fileName) {
  std::string text;
  if (FILE* file = std::fopen(fileName.c_str(), "rb")) {
    char buffer[256];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
      text.append(buffer, got);
    std::fclose(file);
  }
  return text;
}

void Put(const std::string& fileName, const std::string& text) {
  FILE* file = std::fopen(fileName.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

// The names in the folder, the hidden temporary files among them.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Until it is placed a batch changes no target, synced or not; placing puts every file in place
// as WriteFileBytes would, a new one with the mode of any new file, keeping an old file's mode
// and a link, and leaves nothing behind.
TEST(FileBatch, CommitPutsEveryFileInPlaceAtOnce) {
  const TFolder folder;
  Put(folder / "old.png", "old");
  ASSERT_EQ(::chmod((folder / "old.png").c_str(), 0640), 0);
  Put(folder / "target", "linked");
  ASSERT_EQ(::symlink("target", (folder / "link").c_str()), 0);
  TFileBatch batch;
  batch.Add(folder / "new.png", "new bytes");
  batch.Add(folder / "old.png", "replaced");
  batch.Add(folder / "link", "through the link");
  batch.Add("/dev/null", "written at once");
  EXPECT_EQ(batch.Size(), 3u);
  EXPECT_EQ(Contents(folder / "old.png"), "old");
  EXPECT_EQ(Contents(folder / "target"), "linked");
  EXPECT_FALSE(std::filesystem::exists(folder / "new.png"));
  batch.Sync();
  EXPECT_EQ(Contents(folder / "old.png"), "old");
  EXPECT_FALSE(std::filesystem::exists(folder / "new.png"));
  for (const std::string& name : Names(folder.Path))
    EXPECT_FALSE(name.starts_with(".new.png")) << "a new name's file has a name before its place";

  const std::vector<std::string> messages = batch.Place();
  EXPECT_EQ(messages, std::vector<std::string>(3));
  EXPECT_EQ(batch.Size(), 0u);
  EXPECT_EQ(Contents(folder / "new.png"), "new bytes");
  EXPECT_EQ(Contents(folder / "old.png"), "replaced");
  EXPECT_EQ(Contents(folder / "target"), "through the link");
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "link"));
  struct stat status {};
  ASSERT_EQ(::stat((folder / "old.png").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ASSERT_EQ(::stat((folder / "new.png").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0666u & ~mask);
  EXPECT_EQ(Names(folder.Path), (std::vector<std::string>{"link", "new.png", "old.png", "target"}));
}

// A file that takes a new name between the add and the commit is replaced whole, as a rename
// would replace it, and a second batch may be synced before the first is placed; the names go
// in the order the batches are placed.
TEST(FileBatch, NameTakenMeanwhileIsReplacedWhole) {
  const TFolder folder;
  TFileBatch first, second;
  first.Add(folder / "a.png", "first");
  Put(folder / "a.png", "someone else's");
  second.Add(folder / "a.png", "second");
  second.Add(folder / "b.png", "b");
  first.Sync();
  second.Sync();
  EXPECT_EQ(first.Place(), std::vector<std::string>(1));
  EXPECT_EQ(Contents(folder / "a.png"), "first");
  EXPECT_EQ(second.Place(), std::vector<std::string>(2));
  EXPECT_EQ(Contents(folder / "a.png"), "second");
  EXPECT_EQ(Contents(folder / "b.png"), "b");
  EXPECT_EQ(Names(folder.Path), (std::vector<std::string>{"a.png", "b.png"}));
}

// A batch that ends uncommitted, or a file that cannot be put in place, leaves the targets as
// they were and no temporary file; the other files of the batch still go in.
TEST(FileBatch, WhatIsNotCommittedLeavesNoTrace) {
  const TFolder folder;
  Put(folder / "kept.bmp", "kept");
  {
    TFileBatch dropped;
    dropped.Add(folder / "kept.bmp", "never");
    dropped.Add(folder / "never.bmp", "never");
    TFileBatch moved = std::move(dropped);
    EXPECT_EQ(moved.Size(), 2u);
  }
  EXPECT_EQ(Names(folder.Path), std::vector<std::string>{"kept.bmp"});
  EXPECT_EQ(Contents(folder / "kept.bmp"), "kept");

  TFileBatch batch, other;
  batch.Add(folder / "a.bmp", "a");
  other.Add(folder / "becomes a folder", "b");
  other.Add(folder / "c.bmp", "c");
  batch.Take(std::move(other));
  EXPECT_EQ(other.Size(), 0u);
  ASSERT_TRUE(std::filesystem::create_directory(folder / "becomes a folder"));
  const std::vector<std::string> messages = batch.Place();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0], "");
  EXPECT_EQ(messages[1], "Cannot write file " + (folder / "becomes a folder") + ": " +
                             std::generic_category().message(EISDIR));
  EXPECT_EQ(messages[2], "");
  EXPECT_EQ(Names(folder.Path),
            (std::vector<std::string>{"a.bmp", "becomes a folder", "c.bmp", "kept.bmp"}));

  // What cannot even be written is refused at once, as WriteFileBytes refuses it.
  TFileBatch refused;
  EXPECT_THROW(refused.Add(folder / "missing/x.bmp", "x"), EFileWriteError);
  EXPECT_EQ(refused.Size(), 0u);
}

}  // namespace
