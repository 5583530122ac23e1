// The file writing module on its own: names of descriptors, the name-to-format rule, names that
// end in a folder, and links that lead to a descriptor. The picture files' behaviour (replacing,
// failures, permissions, links, fifos) is tested through the canvas, which writes them.
#include "filewrite.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <string_view>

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

TEST(PictureFormat, ExtensionsInAnyCase) {
  const struct {
    std::string_view Name;
    TPictureFormat Format;
  } cases[] = {
      {"a.png", TPictureFormat::Png}, {"a.PnG", TPictureFormat::Png},
      {"a.svg", TPictureFormat::Svg}, {"A.SVG", TPictureFormat::Svg},
      {"a.bmp", TPictureFormat::Bmp}, {"a", TPictureFormat::Bmp},
      {"png", TPictureFormat::Bmp},   {"a.svgz", TPictureFormat::Bmp},
      {"a.png.bmp", TPictureFormat::Bmp}, {"a.\xc3\xa9png", TPictureFormat::Bmp},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Name));
    EXPECT_EQ(PictureFormatFor(c.Name), c.Format);
  }
  for (const TPictureFormat format :
       {TPictureFormat::Bmp, TPictureFormat::Png, TPictureFormat::Svg}) {
    EXPECT_EQ(PictureFormatFor("x" + std::string(PictureExtension(format))), format);
    EXPECT_EQ("." + std::string(PictureFormatName(format)), PictureExtension(format));
  }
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

}  // namespace
