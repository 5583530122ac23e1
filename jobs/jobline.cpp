/*
 * Cuts a line into words in one left-to-right pass; quoted and bare pieces that touch join, so a'b
 * c'"d" is the single word ab cd.
 */
#include "jobline.h"

#include <optional>

bool SplitJobLine(std::string_view line, std::vector<std::string>& words, std::string& error) {
  // After a failure, words may still hold those completed before the fault.
  words.clear();
  // Dropped before the scan: a carriage return is no blank here and would stick to the last word.
  if (line.ends_with('\r')) line.remove_suffix(1);
  if (line.find('\0') != std::string_view::npos) {
    error = "a job cannot hold a NUL byte";
    return false;
  }
  // The word being read; none between words, so that "" still makes an empty word.
  std::optional<std::string> word;
  const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  for (std::size_t k = 0; k < line.size(); ++k) {
    const char c = line[k];
    if (isBlank(c)) {
      if (word) words.push_back(std::move(*word));
      word.reset();
      continue;
    }
    if (c == '#' && !word) break;
    if (!word) word.emplace();
    if (c == '\\') {
      // Steps onto the escaped byte, so a blank, quote or # there is added unexamined.
      if (++k == line.size()) {
        error = "a job cannot end in a backslash";
        return false;
      }
      *word += line[k];
    } else if (c == '\'') {
      const std::size_t end = line.find('\'', k + 1);
      if (end == std::string_view::npos) {
        error = "the single quote is not closed";
        return false;
      }
      word->append(line.substr(k + 1, end - k - 1));
      // The loop's own ++k then passes the closing quote.
      k = end;
    } else if (c == '"') {
      for (++k;; ++k) {
        if (k == line.size()) {
          error = "the double quote is not closed";
          return false;
        }
        if (line[k] == '"') break;
        // A backslash before any other byte stays: "\n" gives two characters.
        if (line[k] == '\\' && k + 1 < line.size()) {
          const char next = line[k + 1];
          if (next == '\\' || next == '"' || next == '$' || next == '`') ++k;
        }
        *word += line[k];
      }
    } else {
      *word += c;
    }
  }
  if (word) words.push_back(std::move(*word));
  return true;
}
