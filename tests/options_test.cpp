// The command line: what it accepts, and the one-line errors for what it does not.
#include "app/options.h"

#include <gtest/gtest.h>

TEST(Options, AcceptedForms) {
  std::string error;
  const std::optional<Options> o = parse_options(
      {"--headless", "--shot", "100:a.png", "--shot=7862:b.png", "--key-at", "7863"}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->front_end, FrontEnd::headless);
  ASSERT_EQ(o->shots.size(), 2u);
  EXPECT_EQ(o->shots[0].pass, 100);
  EXPECT_EQ(o->shots[0].path, "a.png");
  EXPECT_EQ(o->shots[1].pass, 7862);
  EXPECT_EQ(o->key_at_pass, 7863);
}

TEST(Options, MistakesAreOneClearLine) {
  struct Case {
    std::vector<std::string> arguments;
    const char* error;
  };
  const Case cases[] = {
      {{"--bogus"}, "unknown option '--bogus' (try --help)"},
      {{"--shot"}, "option --shot needs a value"},
      {{"--shot", "7863:a.png"},
       "--shot takes PASS:FILE.png with PASS from 0 to 7862, not '7863:a.png'"},
      {{"--shot", "12"}, "--shot takes PASS:FILE.png with PASS from 0 to 7862, not '12'"},
      {{"--shot", "x:a.png"}, "--shot takes PASS:FILE.png with PASS from 0 to 7862, not 'x:a.png'"},
      {{"--shot", "5:"}, "--shot takes PASS:FILE.png with PASS from 0 to 7862, not '5:'"},
      {{"--key-at", "-1"}, "--key-at takes a pass from 0 to 7863, not '-1'"},
      {{"--key-at", "7864"}, "--key-at takes a pass from 0 to 7863, not '7864'"},
      {{"--key-at", "12x"}, "--key-at takes a pass from 0 to 7863, not '12x'"},
      {{"--headless=yes"}, "option --headless takes no value"},
      {{"--wav"}, "option --wav needs a value"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(parse_options(c.arguments, error));
    EXPECT_EQ(error, c.error);
  }
}

TEST(Options, UnwritableOutputFailsBeforeTheShow) {
  std::string error;
  const std::optional<Options> o =
      parse_options({"--shot", "1:/nonexistent-folder/a.png", "--shot", "2:/tmp"}, error);
  ASSERT_TRUE(o);
  EXPECT_FALSE(check_outputs(*o, error));
  EXPECT_EQ(error, "/nonexistent-folder/a.png: No such file or directory");
}
