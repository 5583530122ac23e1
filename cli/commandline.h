// What curvana-plot's two readers of a command line share, the plot's and the analysis': the
// walk over the arguments with the value each option takes, the checks of file names and counts
// with their messages, and the texts of numbers.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// A command line's arguments, read in order: each option, then the value it takes.
class TArgumentCursor {
 public:
  explicit TArgumentCursor(const std::vector<std::string>& args) : args_(args) {}

  // Whether every argument has been read.
  bool AtEnd() const { return next_ >= args_.size(); }
  // Reads the next argument as an option; only when not AtEnd().
  const std::string& NextOption() { return args_[option_ = next_++]; }
  // Reads the argument after the option into value; false, with "option NAME needs a value" in
  // error, when the option ends the line.
  bool ReadValue(std::string& value, std::string& error);
  // Reads the option's value as a file name into file; false, with the reason in error (emptyError
  // for an empty name), when there is none. The message stays one literal, not a string built
  // where it is named: an optimised build would split it into stores whose bytes read as a
  // misspelt word to a package checker.
  bool ReadFileName(std::optional<std::string>& file, const char* emptyError, std::string& error);
  // Reads every argument left, which ends the reading.
  std::vector<std::string> ReadRest();
  // Ends the reading, leaving the arguments not read yet.
  void SkipRest() { next_ = args_.size(); }
  // The arguments not read yet, from the next one on.
  std::vector<std::string> Unread() const;

 private:
  const std::vector<std::string>& args_;
  std::size_t next_ = 0;    // the next argument to read
  std::size_t option_ = 0;  // the option read last
};

// Reads the value of --output, a file name or "-" for standard output, into output; false, with
// the reason in error, when there is none or it is empty.
bool ReadOutputName(TArgumentCursor& args, std::optional<std::string>& output, std::string& error);

// The options of a run of jobs, which no command of its own takes.
bool IsRunOption(const std::string& arg);

// The message for an argument no reader knows: "unknown option ARG" for one that starts with
// "-", "unexpected argument ARG" otherwise.
std::string UnknownArgumentError(const std::string& arg);

// A count: decimal digits alone, as many as given, leading zeros and all. A number above limit
// reads as limit + 1, so that every number too large is seen to be. False when text is no count.
bool ReadCount(const std::string& text, int limit, int& count);

// "option NAME needs a whole number from LOW to HIGH, not TEXT".
std::string WholeNumberError(const std::string& option, long low, long high,
                             const std::string& text);
