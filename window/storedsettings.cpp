#include "storedsettings.h"

#include <algorithm>
#include <cmath>

#include <QFile>
#include <QSettings>
#include <QStringDecoder>
#include <QStringList>

#include "real.h"
#include "settingsplace.h"

namespace {

// The stored text of name, or fallback when it is missing. A value that a hand-edited file
// holds unquoted with commas reads as a list; it is joined back into one text.
QString StoredText(const QSettings& settings, const QString& name, const QString& fallback) {
  const QVariant value = settings.value(name, fallback);
  QString text = value.typeId() == QMetaType::QStringList ? value.toStringList().join(", ")
                                                          : value.toString();
  // A text ends at its first NUL, as the fields cannot hold one.
  const qsizetype nul = text.indexOf(QChar(0));
  if (nul >= 0) text.truncate(nul);
  return text;
}

bool HoldsLineBreak(const QString& text) {
  return text.contains(QChar('\n')) || text.contains(QChar('\r'));
}

// Whether what settings read holds more or other than the texts Curvana writes: bytes of
// no text file (a NUL, invalid UTF-8, as a crash or a disk fault leaves), a key of no field, or
// a value that no field can hold (another type, a line break, which an unterminated quote
// gives by swallowing the following lines).
bool SettingsDamaged(const QSettings& settings) {
  QFile file(settings.fileName());
  if (file.open(QIODevice::ReadOnly)) {
    const QByteArray bytes = file.readAll();
    if (bytes.contains('\0')) return true;
    // Stateless: a sequence cut off at the end counts as invalid too.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8(bytes);  // decoding is what finds the invalid bytes
    if (utf8.hasError()) return true;
  }
  for (const QString& key : settings.allKeys()) {
    // QSettings names the keys without a group.
    if (std::none_of(FieldTable.begin(), FieldTable.end(),
                     [&](const TFieldRow& row) { return key == Latin1(row.Key); }))
      return true;
    const QVariant value = settings.value(key);
    if (value.typeId() == QMetaType::QString) {
      if (HoldsLineBreak(value.toString())) return true;
    } else if (value.typeId() == QMetaType::QStringList) {
      const QStringList parts = value.toStringList();
      if (std::any_of(parts.begin(), parts.end(), HoldsLineBreak)) return true;
    } else {
      return true;
    }
  }
  return false;
}

}  // namespace

QString Latin1(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

bool SetkaSetChecked(const std::string& text) {
  long double value = 0;
  // Only magnitudes below 2 can round to 1, and they convert without overflow.
  return ParseDecimal(text, value) && std::fabs(value) < 2 && Real48(value) == Real48(1.0L);
}

TStoredSettings ReadStoredSettings() {
  QSettings settings(QSettings::NativeFormat, QSettings::UserScope, SettingsOrganization,
                     SettingsApplication);
  TStoredSettings stored;
  // An unreadable or damaged file counts as missing: every field gets its default.
  stored.Readable = settings.status() != QSettings::AccessError;
  stored.Damaged =
      stored.Readable && (settings.status() == QSettings::FormatError || SettingsDamaged(settings));
  const bool useStored = stored.Readable && !stored.Damaged;
  auto text = [&](std::size_t row) {
    const QString fallback = Latin1(FieldTable[row].Default);
    return useStored ? StoredText(settings, Latin1(FieldTable[row].Key), fallback) : fallback;
  };
  for (std::size_t row = 0; row < TextFieldCount; ++row) stored.Texts[row] = text(row);
  stored.Setka = SetkaSetChecked(text(SetkaRow).toStdString());
  // Read as the switch is; a file from before the points were offered has no such key.
  stored.PointsOfInterest = SetkaSetChecked(text(PointsOfInterestRow).toStdString());
  stored.FileName = settings.fileName().toStdString();
  return stored;
}
