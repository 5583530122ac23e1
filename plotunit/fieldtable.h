// The window's stored fields, each once: its widget, its settings key and the text it starts
// with when no settings are stored. The window, its settings file, the batch tool's option
// defaults and the stand-ins for the window all read these rows, so none can drift apart.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// One stored field.
struct TFieldRow {
  std::string_view Widget;   // the control's object name; empty: no control of the form holds it
  std::string_view Key;      // its key in the settings file
  std::string_view Default;  // its text when nothing is stored
};

// The five text fields in the order of TField, then the grid switch and the points of interest
// (which the diagram's menu switches); the settings file holds them in this order.
constexpr std::array<TFieldRow, 7> FieldTable = {{
    {"Edit1", "Function", "Sin(x)"},
    {"EditN1", "XMin", "-10"},
    {"EditN2", "XMax", "10"},
    {"EditN3", "YMin", "-10"},
    {"EditN4", "YMax", "10"},
    {"CheckBox1", "SetkaSet", "1"},
    {"", "PointsOfInterest", "0"},
}};

// The rows of the grid switch and of the points of interest, after the five text fields.
constexpr std::size_t SetkaRow = 5;
constexpr std::size_t PointsOfInterestRow = 6;
// The rows of the five text fields come first, at the index of their TField.
constexpr std::size_t TextFieldCount = 5;
