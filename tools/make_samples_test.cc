// sismova-make-samples as a user meets it: its help, its version, and no option ever taken for the
// folder to write into.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/temp_dir.h"

namespace sismova {
namespace {

TEST(MakeSamplesTest, OptionsAreNeverFolders) {
  const char* binaryDir = std::getenv("SISMOVA_BINARY_DIR");
  ASSERT_NE(binaryDir, nullptr) << "run through ctest";
  testing::TempDir temp;
  const std::string program = std::string(binaryDir) + "/tools/sismova-make-samples";
  const struct Case {
    const char* arguments;
    int status;
    const char* out;  // the start of stdout
    const char* err;  // the start of stderr
  } cases[] = {
      {"--help", 0, "Usage: sismova-make-samples FOLDER", ""},
      {"-h", 0, "Usage: sismova-make-samples FOLDER", ""},
      {"--version", 0, "sismova-make-samples " SISMOVA_VERSION "\n", ""},
      {"", 2, "", "sismova-make-samples: FOLDER is required\n"},
      {"--max-size", 2, "", "sismova-make-samples: FOLDER is required\n"},
      {"--bogus", 2, "", "sismova-make-samples: unknown option --bogus\n"},
      {"samples --files", 2, "", "sismova-make-samples: --files takes a count of at least 1\n"},
      {"samples --files -3", 2, "", "sismova-make-samples: --files takes a count of at least 1\n"},
      {"samples more", 2, "", "sismova-make-samples: one FOLDER only, not also more\n"},
  };
  for (const Case& c : cases) {
    const std::string command =
        "cd '" + temp.path() + "' && '" + program + "' " + c.arguments + " >stdout 2>stderr";
    const int raw = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, c.status) << c.arguments;
    EXPECT_EQ(testing::ReadFileText(temp / "stdout").rfind(c.out, 0), 0u) << c.arguments;
    EXPECT_EQ(testing::ReadFileText(temp / "stderr").rfind(c.err, 0), 0u) << c.arguments;
    std::filesystem::remove(temp / "stdout");
    std::filesystem::remove(temp / "stderr");
    EXPECT_TRUE(std::filesystem::is_empty(temp.path())) << c.arguments << " wrote a folder";
  }
  // After "--" a folder may begin with "-".
  const std::string command = "cd '" + temp.path() + "' && '" + program + "' -- -odd";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_TRUE(testing::FileExists(temp / "-odd/X0001143.R01"));
}

}  // namespace
}  // namespace sismova
