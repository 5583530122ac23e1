#include "canvas.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

// A bitmap where every pixel has its own colour, in every channel.
TBitmap Pattern() {
  TBitmap bitmap(37, 23);
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x)
      bitmap.SetPixel(x, y, RGBColor(x * 7, y * 11, (x * y) ^ 0x5A));
  return bitmap;
}

QByteArray ReadAll(const std::string& path) {
  QFile file(QString::fromStdString(path));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::string SaveError(const TBitmap& bitmap, const std::string& path) {
  try {
    bitmap.SaveToFile(path);
  } catch (const ECanvasError& e) {
    return e.what();
  }
  return "no error";
}

struct TFileFixture : testing::Test {
  QTemporaryDir dir;
  std::string Path(const char* name) { return dir.filePath(name).toStdString(); }
};

TEST_F(TFileFixture, FormatFollowsTheNameAndPixelsSurviveTheRoundTrip) {
  const struct {
    const char* name;
    const char* magic;
  } cases[] = {{"plot.bmp", "BM"},      {"PLOT.BMP", "BM"},    {"plot", "BM"},
               {"plot.png.bmp", "BM"},  {"plot.png", "\x89PNG"}, {"Plot.PnG", "\x89PNG"}};
  const TBitmap bitmap = Pattern();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bitmap.SaveToFile(Path(c.name));
    EXPECT_TRUE(ReadAll(Path(c.name)).startsWith(c.magic));
    const QImage image(QString::fromStdString(Path(c.name)));
    ASSERT_EQ(image.width(), bitmap.Width());
    ASSERT_EQ(image.height(), bitmap.Height());
    for (int y = 0; y < bitmap.Height(); ++y)
      for (int x = 0; x < bitmap.Width(); ++x) {
        const QRgb pixel = image.pixel(x, y);
        ASSERT_EQ(RGBColor(qRed(pixel), qGreen(pixel), qBlue(pixel)), bitmap.Pixel(x, y))
            << x << "," << y;
      }
  }
}

TEST_F(TFileFixture, SavingReplacesAnOldFileAndLeavesNoTemporaryFile) {
  const std::string path = Path("TempFile.bmp");
  TBitmap(5, 5).SaveToFile(path);
  Pattern().SaveToFile(path);
  EXPECT_EQ(QImage(QString::fromStdString(path)).width(), 37);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"TempFile.bmp"});
}

TEST_F(TFileFixture, UnwritableFilesRaiseAnErrorNamingFileAndReason) {
  const TBitmap bitmap = Pattern();
  const std::string missing = Path("no such folder/x.bmp");
  EXPECT_EQ(SaveError(bitmap, missing),
            "Cannot write file " + missing + ": No such file or directory");
  EXPECT_EQ(SaveError(bitmap, dir.path().toStdString()),
            "Cannot write file " + dir.path().toStdString() + ": Filename refers to a directory");
  EXPECT_EQ(SaveError(TBitmap(0, 5), Path("empty.bmp")),
            "Cannot write file " + Path("empty.bmp") + ": the bitmap is empty");
  EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("empty.bmp"))));
}

// A folder the user may not write to: the old file is kept as it was. Root may write anywhere,
// so as root the attempt runs in a child process that has become the user "nobody".
TEST_F(TFileFixture, PermissionDeniedKeepsTheOldFile) {
  ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                    QFile::ExeOwner | QFile::ReadOther |
                                                    QFile::ExeOther));
  ASSERT_TRUE(QDir(dir.path()).mkdir("locked"));
  const std::string path = Path("locked/old.bmp");
  {
    QFile old(QString::fromStdString(path));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old picture");
  }
  QFile::setPermissions(QString::fromStdString(path), QFile::ReadOwner | QFile::WriteOwner |
                                                          QFile::ReadOther | QFile::WriteOther);
  ASSERT_TRUE(QFile::setPermissions(dir.filePath("locked"), QFile::ReadOwner | QFile::ExeOwner |
                                                                QFile::ReadOther |
                                                                QFile::ExeOther));
  const TBitmap bitmap = Pattern();
  std::string error;
  if (geteuid() != 0) {
    error = SaveError(bitmap, path);
  } else {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipeEnds[0]);
      std::string message = "could not become nobody";
      if (setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0)
        message = SaveError(bitmap, path);
      const ssize_t written = write(pipeEnds[1], message.data(), message.size());
      _exit(written == static_cast<ssize_t>(message.size()) ? 0 : 1);
    }
    close(pipeEnds[1]);
    char buffer[512];
    ssize_t got = 0;
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) error.append(buffer, got);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(error, "Cannot write file " + path + ": Permission denied");
  EXPECT_EQ(ReadAll(path), QByteArray("old picture"));
  EXPECT_EQ(QDir(dir.filePath("locked")).entryList(QDir::Files), QStringList{"old.bmp"});
  QFile::setPermissions(dir.filePath("locked"), QFile::ReadOwner | QFile::WriteOwner |
                                                    QFile::ExeOwner);
}

}  // namespace
