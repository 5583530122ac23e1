// The window's stored settings as read at start: the five texts, the grid switch and the
// points of interest, with whether the file could be read and was whole.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include <QString>

#include "fieldtable.h"

// The stored settings as the window reads them at start, before any field shows them.
struct TStoredSettings {
  std::array<QString, TextFieldCount> Texts;  // of Edit1 and EditN1 to EditN4
  bool Setka = true;
  bool PointsOfInterest = false;
  bool Readable = true;  // false: the file cannot be read, and every value is its default
  bool Damaged = false;  // the file is damaged, and every value is its default
  std::string FileName;
};
// Reads the settings file (defaults where values are missing). It needs Qt Core alone, so it
// may run before the application object exists, on the thread that makes that object.
TStoredSettings ReadStoredSettings();

// Whether a stored "SetkaSet" text checks the grid switch: exactly when it is a number that
// equals 1 as a 48-bit real (1, 1.0, 01); 0, "", and texts that are no number clear it.
bool SetkaSetChecked(const std::string& text);

// A text of the field table as Qt's text; the table holds ASCII only.
QString Latin1(std::string_view text);
