/*
 * Walks the arguments with one index, next_, that moves past each option and then past its value.
 * Failures come back as false with a message in error, and the caller decides how to report them.
 */
#include "commandline.h"

#include <algorithm>

bool TArgumentCursor::ReadValue(std::string& value, std::string& error) {
  if (AtEnd()) {
    error = "option " + args_[option_] + " needs a value";
    return false;
  }
  // A value is taken even when it starts with "-", so "--xmin -5" reads "-5".
  value = args_[next_++];
  return true;
}

bool TArgumentCursor::ReadFileName(std::optional<std::string>& file, const char* emptyError,
                                   std::string& error) {
  std::string name;
  if (!ReadValue(name, error)) return false;
  if (name.empty()) {
    error = emptyError;
    return false;
  }
  // Assigned only after both checks, so a failed read leaves an earlier name in place.
  file = name;
  return true;
}

std::vector<std::string> TArgumentCursor::ReadRest() {
  // Copied before SkipRest moves next_ to the end, after which Unread would give nothing.
  std::vector<std::string> rest = Unread();
  SkipRest();
  return rest;
}

std::vector<std::string> TArgumentCursor::Unread() const {
  return {args_.begin() + static_cast<std::ptrdiff_t>(std::min(next_, args_.size())), args_.end()};
}

bool ReadOutputName(TArgumentCursor& args, std::optional<std::string>& output, std::string& error) {
  return args.ReadFileName(output, "option --output needs a file name", error);
}

bool IsRunOption(const std::string& arg) {
  return arg == "--threads" || arg == "--shard" || arg == "--progress" ||
         arg == "--no-progress" || arg == "--skip-existing";
}

std::string UnknownArgumentError(const std::string& arg) {
  return arg.starts_with("-") ? "unknown option " + arg : "unexpected argument " + arg;
}

bool ReadCount(const std::string& text, int limit, int& count) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  count = 0;
  // Capping at every digit keeps long input from overflowing int: with limit 255, "2567" goes 2,
  // 25, 256, 256.
  for (const char digit : text) count = std::min(count * 10 + (digit - '0'), limit + 1);
  return true;
}

std::string WholeNumberError(const std::string& option, long low, long high,
                             const std::string& text) {
  return "option " + option + " needs a whole number from " + std::to_string(low) + " to " +
         std::to_string(high) + ", not " + text;
}
