// The print side of TMainUnit: the print folder, its files and the print commands reading them.
// It runs on Qt Core and lives in its own library, so that the plot logic, which the batch tool
// links, needs no Qt at all.
#pragma once

#include <chrono>
#include <string>

#include "diagram.h"

class TPrintSpool {
 public:
  virtual ~TPrintSpool() = default;
  // Writes the diagram's bitmap to a new file of the print folder and starts the print
  // command on it; raises when the folder or the file cannot be made.
  virtual void Print(TDiagramImage& diagram) = 0;
  // The file the last Print wrote, "" when none since the last Delete.
  virtual std::string FileName() const = 0;
  // The print commands started and not yet ended.
  virtual int Running() const = 0;
  // TMainUnit::DeletePrintFile's work, giving running print commands up to grace to finish;
  // never raises.
  virtual void Delete(std::chrono::milliseconds grace) = 0;
};
