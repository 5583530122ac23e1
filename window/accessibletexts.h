// What a screen reader says of a window's controls, given the same way by every window.
#pragma once

#include <span>

#include <QString>
#include <QWidget>

// One control's name and description for assistive tools, in UTF-8.
struct TAccessibleText {
  QWidget* Control;
  const char* Name;
  const char* Description;
};

// Gives each control its accessible name and description.
inline void SetAccessibleTexts(std::span<const TAccessibleText> controls) {
  for (const TAccessibleText& control : controls) {
    control.Control->setAccessibleName(QString::fromUtf8(control.Name));
    control.Control->setAccessibleDescription(QString::fromUtf8(control.Description));
  }
}
