// The print spool the window gives TExploreUnit: the print folder in the system's temporary folder
// and the lp commands printing its files, on Qt Core, in a library of its own so that the plot
// logic needs no Qt.
#pragma once

#include <memory>
#include <string>

#include "exploreunit.h"

// A print spool whose failed print commands are reported through view, once they have ended.
std::unique_ptr<TPrintSpool> MakePrintSpool(TFormView& view);

// The message for a print command that ended in failure: its first line of error output (blank
// lines skipped), or the exit status when it wrote none, or that it was ended by a signal.
std::string PrintFailureText(const std::string& errorOutput, bool crashed, int exitStatus);
