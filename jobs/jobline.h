// One line of a job file as the words of one command line, split as a POSIX shell splits them
// but with nothing expanded: no variables, no globs, no commands.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Splits line into words and returns true; false, with the reason in error, for an unfinished
// quote, a backslash that ends the line, or a NUL byte (a file name cannot hold one). Blanks
// (spaces and tabs) outside quotes separate words; '...' keeps every byte as it is; "..."
// keeps every byte but a backslash before \ " $ ` , which is dropped; outside quotes a
// backslash keeps the next byte as it is; a # that starts a word ends the line. A carriage
// return that ends the line is dropped, so files written on Windows read alike. A blank or
// comment line gives no word at all.
bool SplitJobLine(std::string_view line, std::vector<std::string>& words, std::string& error);
