// What the window tests share: a window-less view, a private settings place, a stand-in lp,
// and pixel helpers for the diagram.
#pragma once

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "canvas.h"
#include "exploreunit.h"
#include "standinview.h"
#include "windowfacts.h"

// A settings place of the test's own: XDG_CONFIG_HOME and QSettings' user path point into a
// fresh folder while it lives (QSettings keeps the path it found first for the whole process).
class TPrivateSettings {
 public:
  TPrivateSettings() {
    previous_ = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir_.path().toLocal8Bit());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
  }
  ~TPrivateSettings() { qputenv("XDG_CONFIG_HOME", previous_); }
  TPrivateSettings(const TPrivateSettings&) = delete;
  TPrivateSettings& operator=(const TPrivateSettings&) = delete;

  QString Path() const { return dir_.path(); }
  QString FileName() const { return dir_.filePath(SettingsRelativePath()); }
  // Stores the values as the program's own settings object would.
  void Store(const std::vector<std::pair<QString, QString>>& values) const {
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, SettingsOrganization,
                       SettingsApplication);
    for (const auto& [name, value] : values) settings.setValue(name, value);
    settings.sync();
  }
  QByteArray Raw() const {
    QFile file(FileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

 private:
  QTemporaryDir dir_;
  QByteArray previous_;
};

// A PATH whose first folder holds the given lp script, or no lp at all (script empty); the old
// PATH comes back when it ends.
class TStandInLp {
 public:
  explicit TStandInLp(const QString& script, bool keepSystemPath = true) {
    previous_ = qgetenv("PATH");
    if (!script.isEmpty()) {
      QFile lp(dir_.filePath("lp"));
      lp.open(QIODevice::WriteOnly);
      lp.write(("#!/bin/sh\n" + script + "\n").toUtf8());
      lp.close();
      lp.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray path = keepSystemPath ? dir_.path().toLocal8Bit() + ":" + previous_
                                           : dir_.path().toLocal8Bit();
    qputenv("PATH", path);
  }
  ~TStandInLp() { qputenv("PATH", previous_); }
  TStandInLp(const TStandInLp&) = delete;
  TStandInLp& operator=(const TStandInLp&) = delete;

  QString Record() const { return dir_.filePath("record"); }
  // A file beside the script, for the script to look for ("$(dirname "$0")/name").
  QString FilePath(const QString& name) const { return dir_.filePath(name); }
  // The record's lines once the script has written them (it runs detached).
  QStringList WaitForRecord(int lines) const {
    QStringList read;
    for (int waited = 0; waited < 5000; waited += 20) {
      QFile file(Record());
      if (file.open(QIODevice::ReadOnly)) {
        read = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        if (read.size() >= lines) break;
      }
      QTest::qWait(20);
    }
    return read;
  }

 private:
  QTemporaryDir dir_;
  QByteArray previous_;
};

// The row of world y and the world x of a column, for the range -10..10 in both directions.
inline int RowOf(long double y) {
  return static_cast<int>(std::nearbyint(PlotBottom - (y + 10) * (PlotBottom - PlotTop) / 20.0L));
}
inline long double XOfColumn(int column) {
  return (column - PlotLeft) * 20.0L / (PlotRight - PlotLeft) - 10;
}

// True when a pixel of the colour lies within rows row-slack..row+slack of the column.
inline bool ColourNear(const TBitmap& bitmap, int column, int row, TColor colour, int slack) {
  for (int y = row - slack; y <= row + slack; ++y)
    if (bitmap.Pixel(column, y) == colour) return true;
  return false;
}

// True when the red derivative of Sin(x) over -10..10, Cos(x), passes within two rows of its
// place in the column.
inline bool DerivativeOfSineAt(const TBitmap& bitmap, int column) {
  return ColourNear(bitmap, column, RowOf(std::cos(XOfColumn(column))), clRed, 2);
}

inline int CountColour(const TBitmap& bitmap, TColor colour) {
  int count = 0;
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) count += bitmap.Pixel(x, y) == colour;
  return count;
}

// A white area in a red one-pixel frame, nothing else.
inline bool IsEmptyDiagram(const TBitmap& bitmap) {
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) {
      const bool edge = x == 0 || y == 0 || x == bitmap.Width() - 1 || y == bitmap.Height() - 1;
      if (bitmap.Pixel(x, y) != (edge ? clRed : clWhite)) return false;
    }
  return true;
}

inline bool SamePicture(const TBitmap& a, const TBitmap& b) {
  return a.Width() == b.Width() && a.Height() == b.Height() &&
         std::equal(a.Bits(), a.Bits() + a.Width() * a.Height(), b.Bits());
}
