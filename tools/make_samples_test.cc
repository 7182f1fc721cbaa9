// sismova-make-samples as a user meets it: its help, its version, and no option ever taken for the
// folder to write into.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tests/support/temp_dir.h"

namespace sismova {
namespace {

// Runs the built program through the shell once per case, from inside the temporary folder, so
// that a folder made from a misread option would appear there. Each case checks the exit status,
// the start of both output streams, and then that nothing else was written.
TEST(MakeSamplesTest, OptionsAreNeverFolders) {
  const char* binaryDir = std::getenv("SISMOVA_BINARY_DIR");
  // ASSERT leaves the test here, before the null pointer could reach the std::string below.
  ASSERT_NE(binaryDir, nullptr) << "run through ctest";
  testing::TempDir temp;
  const std::string program = std::string(binaryDir) + "/tools/sismova-make-samples";
  const struct Case {
    // Pasted into the command without quotes, so the shell splits it: "samples more" arrives as
    // two arguments.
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
      {"samples --seconds 99999999", 2, "",
       "sismova-make-samples: a recording of S seconds at R samples per second holds 1 to 1200000 "
       "samples, the most the converter takes: at 100 per second, S is at most 12000\n"},
      {"samples --files 2 --seconds 0.001 --rate 100", 2, "",
       "sismova-make-samples: a recording of S seconds"},
      {"samples --seconds 0", 2, "", "sismova-make-samples: --seconds takes a length above 0\n"},
      {"samples --gap 5", 2, "", "sismova-make-samples: --gap needs --files 2 or more\n"},
      {"samples --files 2 --gap x", 2, "", "sismova-make-samples: --gap takes a number"},
      {"samples --files 2 --seconds 60 --gap -60", 2, "",
       "sismova-make-samples: --gap must be more than minus a recording's length\n"},
      {"samples --files 2 --station abc", 2, "",
       "sismova-make-samples: --station takes 1 to 5 capital letters or digits\n"},
  };
  for (const Case& c : cases) {
    const std::string command =
        "cd '" + temp.path() + "' && '" + program + "' " + c.arguments + " >stdout 2>stderr";
    const int raw = std::system(command.c_str());
    // std::system returns a wait status, which has to be decoded. A program ended by a signal
    // counts as -1, which matches none of the expected statuses.
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, c.status) << c.arguments;
    // rfind with position 0 can match only at the very start, so a result of 0 means that the
    // output begins with the expected text.
    EXPECT_EQ(testing::ReadFileText(temp / "stdout").rfind(c.out, 0), 0u) << c.arguments;
    EXPECT_EQ(testing::ReadFileText(temp / "stderr").rfind(c.err, 0), 0u) << c.arguments;
    // The shell's redirections made these two files; they must go before is_empty can tell whether
    // the program itself wrote something.
    std::filesystem::remove(temp / "stdout");
    std::filesystem::remove(temp / "stderr");
    EXPECT_TRUE(std::filesystem::is_empty(temp.path())) << c.arguments << " wrote a folder";
  }
  // After "--" a folder may begin with "-".
  const std::string command = "cd '" + temp.path() + "' && '" + program + "' -- -odd";
  // The relative name lands in the temporary folder because of the cd. Without options the program
  // writes its sample tree, whose first file is looked for below.
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_TRUE(testing::FileExists(temp / "-odd/X0001143.R01"));
}

// Recordings that follow each other, with a gap or an overlap between them, their starts in the
// headers to the whole second.
TEST(MakeSamplesTest, RecordingsFollowEachOther) {
  const char* binaryDir = std::getenv("SISMOVA_BINARY_DIR");
  ASSERT_NE(binaryDir, nullptr) << "run through ctest";
  testing::TempDir temp;
  const std::string program = std::string(binaryDir) + "/tools/sismova-make-samples";
  const struct Case {
    const char* arguments;
    std::size_t samples;              // per recording
    // With 60 s recordings and a gap of -1.5, starts lie 58.5 s apart: 58.5 and 117 seconds are
    // cut to 58 and 117, written as 000058 and 000157.
    std::vector<const char*> starts;  // DDMMYY HHMMSS of each
    // Padded with spaces to five characters by the check below, so "XYZ" and "XYZ  " would expect
    // the same bytes.
    const char* station;
  } cases[] = {
      {"--files 3 --seconds 60", 6'000, {"150326 000000", "150326 000100", "150326 000200"}, "BAT"},
      {"--files 3 --seconds 60 --gap 5 --station XYZ",
       6'000,
       {"150326 000000", "150326 000105", "150326 000210"},
       "XYZ  "},
      {"--files 3 --seconds 60 --gap -1.5",
       6'000,
       {"150326 000000", "150326 000058", "150326 000157"},
       "BAT"},
      // Lengths between whole seconds: each start rounded down, the later ones not moved by it.
      {"--files 3 --seconds 1.5 --rate 2",
       3,
       {"150326 000000", "150326 000001", "150326 000003"},
       "BAT"},
      {"--files 2 --seconds 86400 --rate 1", 86'400, {"150326 000000", "160326 000000"}, "BAT"},
      {"--seconds 10", 1'000, {"150326 000000"}, "BAT"},
  };
  int nRun = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    // Each case gets a folder of its own, so that the count below sees only that case's files.
    const std::string folder = temp / ("run" + std::to_string(++nRun));
    const std::string command = "'" + program + "' '" + folder + "' " + c.arguments;
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::size_t nFiles = 0;
    // Counted separately, because the loop over the expected starts would not notice a file too
    // many.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++nFiles;
    EXPECT_EQ(nFiles, c.starts.size());
    for (std::size_t f = 0; f < c.starts.size(); ++f) {
      char name[32];
      std::snprintf(name, sizeof name, "/F%06zu.R01", f);
      const std::string bytes = testing::ReadFileText(folder + name);
      // The size proves the sample count: 128 bytes plus 9 per sample, so 6000 samples make 54128
      // bytes. It is an ASSERT because the substr calls below need those first 128 bytes to be
      // there.
      ASSERT_EQ(bytes.size(), 128 + 9 * c.samples) << name;
      // The date is the six characters from offset 27 and the time the six from offset 34; the
      // character between them is left out and a space put in its place to match `starts`.
      EXPECT_EQ(bytes.substr(27, 6) + " " + bytes.substr(34, 6), c.starts[f]) << name;
      EXPECT_EQ(bytes.substr(8, 5), std::string(c.station).append(5 - std::strlen(c.station), ' '));
    }
  }
}

}  // namespace
}  // namespace sismova
