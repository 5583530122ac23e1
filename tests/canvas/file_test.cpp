#include "canvas.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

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

// What body returns, run in a child process so that what it changes of the process (user, limits)
// ends with it.
std::string InChild(const std::function<std::string()>& body) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return "no pipe";
  const pid_t child = fork();
  if (child < 0) return "no child";
  if (child == 0) {
    close(pipeEnds[0]);
    const std::string message = body();
    const ssize_t written = write(pipeEnds[1], message.data(), message.size());
    _exit(written == static_cast<ssize_t>(message.size()) ? 0 : 1);
  }
  close(pipeEnds[1]);
  std::string message;
  char buffer[512];
  ssize_t got = 0;
  while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) message.append(buffer, got);
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return message;
}

// A picture whose PNG is far larger than a few kilobytes: every pixel differs from its neighbours.
TBitmap Noise() {
  TBitmap bitmap(300, 200);
  std::uint32_t state = 12345;
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) {
      state = state * 1664525u + 1013904223u;
      bitmap.SetPixel(x, y, state >> 8);
    }
  return bitmap;
}

// The process's umask, read without setting it (umask(2) would change it for every thread).
mode_t CurrentUmask() {
  const QByteArray status = ReadAll("/proc/self/status");
  const qsizetype at = status.indexOf("Umask:");
  const qsizetype end = status.indexOf('\n', at);
  bool read = false;
  const uint mask = status.mid(at + 6, end - at - 6).trimmed().toUInt(&read, 8);
  EXPECT_TRUE(at >= 0 && read) << "no umask in /proc/self/status";
  return static_cast<mode_t>(mask);
}

struct TFileFixture : testing::Test {
  QTemporaryDir dir;
  // Names are joined as bytes: a QString would turn bytes that are no UTF-8 into others.
  std::string Path(const char* name) { return dir.path().toStdString() + "/" + name; }
  // The names in the folder, sorted.
  QStringList Entries(const char* folder = ".") {
    return QDir(dir.filePath(folder))
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  }
  void WriteOld(const std::string& path) {
    QFile old(QString::fromStdString(path));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old picture");
  }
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
            "Cannot write file " + dir.path().toStdString() + ": Is a directory");
  EXPECT_EQ(SaveError(TBitmap(0, 5), Path("empty.bmp")),
            "Cannot write file " + Path("empty.bmp") + ": the bitmap is empty");
  EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("empty.bmp"))));
  WriteOld(Path("old.bmp"));
  EXPECT_EQ(SaveError(bitmap, Path("old.bmp/x.bmp")),
            "Cannot write file " + Path("old.bmp/x.bmp") + ": Not a directory");
  EXPECT_EQ(SaveError(bitmap, ""), "Cannot write file : No such file or directory");
  EXPECT_EQ(SaveError(bitmap, "/dev/full"),
            "Cannot write file /dev/full: No space left on device");
  EXPECT_EQ(Entries(), QStringList{"old.bmp"});
}

// A write cut short (here by a file size limit, as by a full disk) keeps the old file as it was
// and leaves no temporary file.
TEST_F(TFileFixture, ShortWriteKeepsTheOldFile) {
  const TBitmap bitmap = Noise();
  for (const char* name : {"old.bmp", "old.png"}) {
    SCOPED_TRACE(name);
    const std::string path = Path(name);
    WriteOld(path);
    ASSERT_GT(bitmap.Encode(PictureFormatFor(name)).size(), 8192u);
    const std::string error = InChild([&] {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{4096, 4096};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no limit");
      return SaveError(bitmap, path);
    });
    EXPECT_EQ(error, "Cannot write file " + path + ": File too large");
    EXPECT_EQ(ReadAll(path), QByteArray("old picture"));
    EXPECT_EQ(Entries(), QStringList{name});
    ASSERT_TRUE(QFile::remove(QString::fromStdString(path)));
  }
}

// A replaced file keeps its permissions; a new one gets those of any new file.
TEST_F(TFileFixture, ReplacedFileKeepsItsPermissions) {
  const std::string old = Path("old.bmp");
  WriteOld(old);
  ASSERT_EQ(chmod(old.c_str(), 0640), 0);
  Pattern().SaveToFile(old);
  Pattern().SaveToFile(Path("new.bmp"));
  const mode_t mask = CurrentUmask();
  struct stat oldStat {}, newStat {};
  ASSERT_EQ(stat(old.c_str(), &oldStat), 0);
  ASSERT_EQ(stat(Path("new.bmp").c_str(), &newStat), 0);
  EXPECT_EQ(oldStat.st_mode & 07777, 0640u);
  EXPECT_EQ(newStat.st_mode & 07777, 0666u & ~mask);
  EXPECT_TRUE(ReadAll(old).startsWith("BM"));
}

// A link stays a link: the file it leads to is replaced, or made when it is missing.
TEST_F(TFileFixture, SymbolicLinksKeepTheirPlace) {
  ASSERT_TRUE(QDir(dir.path()).mkdir("pictures"));
  WriteOld(Path("pictures/target.bmp"));
  ASSERT_EQ(symlink("pictures/target.bmp", Path("link.bmp").c_str()), 0);
  ASSERT_EQ(symlink("link.bmp", Path("chain.bmp").c_str()), 0);
  ASSERT_EQ(symlink("made.png", Path("pictures/dangling.png").c_str()), 0);
  const TBitmap bitmap = Pattern();
  bitmap.SaveToFile(Path("chain.bmp"));
  bitmap.SaveToFile(Path("pictures/dangling.png"));
  EXPECT_EQ(ReadAll(Path("pictures/target.bmp")).toStdString(),
            bitmap.Encode(TPictureFormat::Bmp));
  EXPECT_EQ(ReadAll(Path("pictures/made.png")).toStdString(),
            bitmap.Encode(TPictureFormat::Png));
  EXPECT_TRUE(QFileInfo(QString::fromStdString(Path("chain.bmp"))).isSymLink());
  EXPECT_TRUE(QFileInfo(QString::fromStdString(Path("link.bmp"))).isSymLink());
  EXPECT_TRUE(QFileInfo(QString::fromStdString(Path("pictures/dangling.png"))).isSymLink());
  EXPECT_EQ(Entries(), (QStringList{"chain.bmp", "link.bmp", "pictures"}));
  EXPECT_EQ(Entries("pictures"), (QStringList{"dangling.png", "made.png", "target.bmp"}));
}

// A fifo is written to, not replaced. The test holds a writing end of its own until the save has
// returned, so the reader meets the end of the data only then, whatever the save did.
TEST_F(TFileFixture, FifoReceivesTheWholePicture) {
  const std::string fifo = Path("fifo.bmp");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const int keeper = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(keeper, 0);
  ASSERT_EQ(fcntl(reader, F_SETFL, 0), 0);
  const TBitmap bitmap = Noise();
  std::string error = "no error";
  std::thread writer([&] {
    error = SaveError(bitmap, fifo);
    close(keeper);
  });
  std::string received;
  char buffer[65536];
  ssize_t got = 0;
  while ((got = read(reader, buffer, sizeof buffer)) > 0) received.append(buffer, got);
  writer.join();
  close(reader);
  EXPECT_EQ(error, "no error");
  EXPECT_TRUE(received == bitmap.Encode(TPictureFormat::Bmp)) << received.size() << " bytes";
  struct stat after {};
  ASSERT_EQ(lstat(fifo.c_str(), &after), 0);
  EXPECT_TRUE(S_ISFIFO(after.st_mode));
  EXPECT_EQ(Entries(), QStringList{"fifo.bmp"});
}

// Names are bytes: one that is no UTF-8 names exactly that file.
TEST_F(TFileFixture, NamesAreBytes) {
  const std::string name = Path("plot\xff\xfe.bmp");
  Pattern().SaveToFile(name);
  std::vector<std::string> names;
  DIR* listing = opendir(dir.path().toStdString().c_str());
  ASSERT_NE(listing, nullptr);
  while (const dirent* entry = readdir(listing))
    if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
  closedir(listing);
  EXPECT_EQ(names, std::vector<std::string>{"plot\xff\xfe.bmp"});
  // Qt cannot name this file, so the temporary folder could not remove it.
  EXPECT_EQ(unlink(name.c_str()), 0);
  const std::string missing = Path("no\xff/plot.bmp");
  EXPECT_EQ(SaveError(Pattern(), missing),
            "Cannot write file " + missing + ": No such file or directory");
}

// A folder the user may not write to, or a file he may not write: the old file is kept as it
// was. Root may write anywhere, so as root the attempt runs in a child process that has become
// the user "nobody".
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
  // A folder anyone may write to, holding a file nobody may write: the file is not replaced.
  ASSERT_TRUE(QDir(dir.path()).mkdir("open"));
  ASSERT_EQ(chmod(Path("open").c_str(), 0777), 0);
  const std::string readOnly = Path("open/old.bmp");
  WriteOld(readOnly);
  ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
  const TBitmap bitmap = Pattern();
  for (const std::string& target : {path, readOnly}) {
    SCOPED_TRACE(target);
    const std::string error = geteuid() != 0 ? SaveError(bitmap, target) : InChild([&] {
      if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
        return std::string("could not become nobody");
      return SaveError(bitmap, target);
    });
    EXPECT_EQ(error, "Cannot write file " + target + ": Permission denied");
    EXPECT_EQ(ReadAll(target), QByteArray("old picture"));
  }
  EXPECT_EQ(Entries("locked"), QStringList{"old.bmp"});
  EXPECT_EQ(Entries("open"), QStringList{"old.bmp"});
  QFile::setPermissions(dir.filePath("locked"), QFile::ReadOwner | QFile::WriteOwner |
                                                    QFile::ExeOwner);
}

}  // namespace
