// A view without widgets, which the tests and the benchmarks stand in for the window: the five
// texts and the grid switch as set, and a record of what the handlers asked.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "fieldtable.h"
#include "exploreunit.h"

class TStandInView : public TFormView {
 public:
  // The texts of Edit1 and EditN1 to EditN4, at first the window's first-run texts.
  std::array<std::string, TextFieldCount> Texts{
      std::string(FieldTable[0].Default), std::string(FieldTable[1].Default),
      std::string(FieldTable[2].Default), std::string(FieldTable[3].Default),
      std::string(FieldTable[4].Default)};
  bool Setka = FieldTable[SetkaRow].Default == "1";
  std::vector<std::string> Messages;  // every message shown, in order
  std::vector<TField> Focused;
  int Repaints = 0;
  std::optional<std::string> SaveName;  // the save dialog's answer; nothing cancels
  std::size_t SaveFilter = 0;           // the filter chosen with it
  std::vector<std::vector<std::string>> Filters;  // the filters of each dialog
  std::vector<std::size_t> Offered;               // the filter each dialog had selected
  bool Replace = false;                           // the answer to replacing a file
  std::vector<std::string> ReplaceAsked;

  // The text outside each field's selection; a field without one gives its whole text.
  std::array<std::optional<std::string>, TextFieldCount> Unselected;

  std::string& Text(TField field) { return Texts[static_cast<std::size_t>(field)]; }
  std::string FieldText(TField field) const override {
    return Texts[static_cast<std::size_t>(field)];
  }
  std::string UnselectedText(TField field) const override {
    const std::optional<std::string>& unselected = Unselected[static_cast<std::size_t>(field)];
    return unselected ? *unselected : FieldText(field);
  }
  bool SetkaChecked() const override { return Setka; }
  void FocusField(TField field) override { Focused.push_back(field); }
  void ShowMessage(const std::string& text) override { Messages.push_back(text); }
  void DiagramChanged() override { ++Repaints; }
  std::optional<TSaveChoice> ChooseSaveFileName(const std::vector<std::string>& filters,
                                                std::size_t offered) override {
    Filters.push_back(filters);
    Offered.push_back(offered);
    if (!SaveName) return std::nullopt;
    return TSaveChoice{*SaveName, SaveFilter};
  }
  bool ConfirmReplace(const std::string& fileName) override {
    ReplaceAsked.push_back(fileName);
    return Replace;
  }
  void SetFieldText(TField field, const std::string& text) override { Text(field) = text; }
};
