// A job file's line split into the words of a command line, as a shell splits it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jobline.h"

namespace {

// Every row must be accepted and give exactly its words. Neighbouring pieces join until an
// unquoted blank: 'it'"'"'s' is it, then ', then s, so one word, it's. A # begins a comment only
// where a word would begin, so a#b stays whole.
TEST(SplitJobLine, WordsAsTheShellGivesThem) {
  struct TCase {
    std::string Line;
    std::vector<std::string> Words;
  };
  const TCase cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"# a comment", {}},
      {"  # an indented comment", {}},
      {"--function Sin(x) --output a.png", {"--function", "Sin(x)", "--output", "a.png"}},
      {" \t--xmin\t -5  ", {"--xmin", "-5"}},
      {"--function \"Sin(x) * x / 2\"", {"--function", "Sin(x) * x / 2"}},
      {"--output 'my plot.png'", {"--output", "my plot.png"}},
      {"'it'\"'\"'s'", {"it's"}},
      {"a\\ b c\\\\d \\'e\\\"", {"a b", "c\\d", "'e\""}},
      {"\"\\\\ \\\" \\$ \\` \\n\"", {"\\ \" $ ` \\n"}},
      {"'\\n \"$x\"'", {"\\n \"$x\""}},
      {"\"\" ''", {"", ""}},
      {"a\"b\"'c'd", {"abcd"}},
      {"--output out.png # the first", {"--output", "out.png"}},
      {"a#b \"#\" '#' \\#c", {"a#b", "#", "#", "#c"}},
      {"$HOME *.png ~ `date`", {"$HOME", "*.png", "~", "`date`"}},
      {"--eval 1 2\r", {"--eval", "1", "2"}},
      {"--function 'a\rb'", {"--function", "a\rb"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Line);
    // The list starts with a stale word, so a SplitJobLine that appended instead of replacing
    // would fail on every row, the empty line included.
    std::vector<std::string> words{"left over"};
    std::string error;
    ASSERT_TRUE(SplitJobLine(c.Line, words, error)) << error;
    EXPECT_EQ(words, c.Words);
  }
}

// A refused line returns false and names its reason.
TEST(SplitJobLine, UnfinishedQuotesAndNulBytesAreRefused) {
  struct TCase {
    std::string Line;
    const char* Error;
  };
  // The two NUL rows pass their length (16 and 3), since a string built from the bare literal
  // would end at the NUL. The last one shows that even a comment is searched for it.
  const TCase cases[] = {
      {"--function \"Sin(x)", "the double quote is not closed"},
      {"--function \"Sin(x)\\\"", "the double quote is not closed"},
      {"--output 'a.png", "the single quote is not closed"},
      {"--output a.png\\", "a job cannot end in a backslash"},
      {std::string("--output a\0b.png", 16), "a job cannot hold a NUL byte"},
      {std::string("# \0", 3), "a job cannot hold a NUL byte"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Line);
    std::vector<std::string> words;
    std::string error;
    EXPECT_FALSE(SplitJobLine(c.Line, words, error));
    EXPECT_EQ(error, c.Error);
  }
}

}  // namespace
