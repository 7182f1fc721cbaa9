/*
 * Checks the command line from the outside: each test feeds argument lists to ParseCommandLine
 * through Parse and compares the exit status, the messages and the options filled in. Most tests
 * are tables whose rows hold the arguments and the outcome expected, run one by one with fresh
 * options and streams. The codes are also put to the window's CheckStartFields, to hold both hosts
 * to one rule, and the record options are followed through RunRecordFormat. No recorder file is
 * read, as the folders are only names here.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "batch/start_fields.h"
#include "tests/support/recording_sink.h"

namespace sismova {
namespace {

// All that one call leaves behind. An empty status means the arguments were accepted; after a
// refusal `options` may be filled in part, so the tests look at it only when there is no status.
struct Parsed {
  std::optional<int> status;
  cli::ConvertOptions options;
  std::string out, err;
};

// Runs the parser on the arguments as a shell would pass them. The list is taken by value because
// the program's name is put in front of it.
Parsed Parse(std::vector<std::string> arguments) {
  // The parser skips argv[0], so without a name there the first real argument would be lost.
  arguments.insert(arguments.begin(), "sismova-convert");
  std::vector<const char*> argv;
  // The pointers borrow from the strings in `arguments`, which must not change from here on:
  // another insertion could move them. The array has no closing null, so its size alone bounds it.
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  Parsed parsed;
  // Take the place of std::cout and std::cerr, the defaults, so that messages can be compared to
  // the letter.
  std::ostringstream out, err;
  parsed.status =
      cli::ParseCommandLine(static_cast<int>(argv.size()), argv.data(), parsed.options, out, err);
  parsed.out = out.str();
  parsed.err = err.str();
  return parsed;
}

// Every code becomes part of a path and of a record's header: ASCII letters and digits only, up
// to the field's width, never cut; a refusal names the option and shows the value as typed.
TEST(OptionsTest, CodesAreLettersAndDigitsWithinTheirWidth) {
  // `codes` alternates options and values. An accepted row must give --network, --channel and then
  // perhaps --station, since the loop reads the values at places 1, 3 and 5. Where several codes
  // of a row are lower case, the message expected names only the first one checked: x9, 0h and z
  // together give the --network line alone.
  const struct Case {
    std::vector<std::string> codes;
    std::string err;  // empty: accepted
  } cases[] = {
      {{"--network", "XY", "--channel", "HH"}, ""},
      {{"--network", "X", "--channel", "B", "--station", "AB123"}, ""},
      {{"--network", "X9", "--channel", "0H", "--station", "Z"}, ""},
      // Codes are upper case in SEED and SDS: a lower-case one is refused with its upper case.
      {{"--network", "xy", "--channel", "HH"},
       "--network \"xy\": codes are upper case; did you mean XY?\n"},
      {{"--network", "x9", "--channel", "0h", "--station", "z"},
       "--network \"x9\": codes are upper case; did you mean X9?\n"},
      {{"--network", "XY", "--channel", "0h", "--station", "z"},
       "--channel \"0h\": codes are upper case; did you mean 0H?\n"},
      {{"--network", "XY", "--channel", "HH", "--station", "Ab123"},
       "--station \"Ab123\": codes are upper case; did you mean AB123?\n"},
      {{"--network", "XY", "--channel", "HH", "--layout", "sds", "--location", "0a"},
       "--location \"0a\": codes are upper case; did you mean 0A?\n"},
      {{"--network", "xyz", "--channel", "HH"},
       "--network \"xyz\": a network code is 1 or 2 ASCII letters or digits.\n"},
      {{"--network", "XY", "--channel", "HH", "--station", "abc/"},
       "--station \"abc/\": a station code is 1 to 5 ASCII letters or digits.\n"},
      {{"--network", "XYZ", "--channel", "HH"},
       "--network \"XYZ\": a network code is 1 or 2 ASCII letters or digits.\n"},
      {{"--network", "", "--channel", "HH"},
       "--network \"\": a network code is 1 or 2 ASCII letters or digits.\n"},
      {{"--network", "X/", "--channel", "HH"},
       "--network \"X/\": a network code is 1 or 2 ASCII letters or digits.\n"},
      {{"--network", "X:", "--channel", "HH"},
       "--network \"X:\": a network code is 1 or 2 ASCII letters or digits.\n"},
      {{"--network", "XY", "--channel", "HHZ"},
       "--channel \"HHZ\": a channel identifier is 1 or 2 ASCII letters or digits.\n"},
      {{"--network", "XY", "--channel", "H\\"},
       "--channel \"H\\\": a channel identifier is 1 or 2 ASCII letters or digits.\n"},
      {{"--network", "XY", "--channel", "\xC3\x89"},
       "--channel \"\\xC3\\x89\": a channel identifier is 1 or 2 ASCII letters or digits.\n"},
      {{"--network", "XY", "--channel", "HH", "--station", "TOOLONGSTATION"},
       "--station \"TOOLONGSTATION\": a station code is 1 to 5 ASCII letters or digits.\n"},
      {{"--network", "XY", "--channel", "HH", "--station", "ABCDEF"},
       "--station \"ABCDEF\": a station code is 1 to 5 ASCII letters or digits.\n"},
      {{"--network", "XY", "--channel", "HH", "--station", "../.."},
       "--station \"../..\": a station code is 1 to 5 ASCII letters or digits.\n"},
      {{"--network", "XY", "--channel", "HH", "--station", "A/B"},
       "--station \"A/B\": a station code is 1 to 5 ASCII letters or digits.\n"},
      {{"--network", "XY", "--channel", "HH", "--station", "A B"},
       "--station \"A B\": a station code is 1 to 5 ASCII letters or digits.\n"},
      {{"--network", "XY", "--channel", "HH", "--station", "A\tB"},
       "--station \"A\\x09B\": a station code is 1 to 5 ASCII letters or digits.\n"},
      {{"--network", "XY", "--channel", "HH", "--station", ""},
       "--station \"\": a station code is 1 to 5 ASCII letters or digits.\n"},
      {{"--network", "XY", "--channel", "HH", "--station", "-AB"},
       "--station \"-AB\": a station code is 1 to 5 ASCII letters or digits.\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.codes;
    // Both paths begin at a root, so they do not depend on the folder the tests run in. They come
    // last, where the operands are expected.
    arguments.insert(arguments.end(), {"/source", "/destination"});
    const Parsed parsed = Parse(arguments);
    SCOPED_TRACE(::testing::PrintToString(c.codes));
    // The whole text is compared, so an accepted row must print nothing and a refused one exactly
    // its single message.
    EXPECT_EQ(parsed.err, c.err);
    if (c.err.empty()) {
      EXPECT_FALSE(parsed.status.has_value());
      EXPECT_EQ(parsed.options.networkCode, c.codes[1]);
      EXPECT_EQ(parsed.options.channelId, c.codes[3]);
      // Six entries mean that --station was given, four that it was not; then the flag stays false
      // and the code empty.
      EXPECT_EQ(parsed.options.useStationCode, c.codes.size() == 6);
      EXPECT_EQ(parsed.options.stationCode, c.codes.size() == 6 ? c.codes[5] : "");
    } else {
      EXPECT_EQ(parsed.status, cli::kExitUsage);
    }
  }
}

// One rule for a code on both hosts: upper-case ASCII letters and digits within the field's
// width. The command line offers the upper-case form of a lower-case code; the window's Start
// refuses every code the rule refuses, with a box naming the field. The alphabet's edges on both
// sides, and the characters just beside them, are rows of their own.
TEST(OptionsTest, OneRuleForCodesOnBothHosts) {
  // The values are indexes into `options`, `rules` and `windowTexts` below, so all three arrays
  // must keep this order.
  enum Field { kNetwork, kChannel, kStation };
  // In ASCII, "@" and "[" stand just outside A to Z, "`" and "{" just outside a to z, and "/" and
  // ":" just outside 0 to 9: a range that is one too wide fails on one of them. "x:" has two
  // faults, lower case and a foreign character, and must get the rule and not an upper-case form.
  const struct Case {
    Field field;
    std::string code;
    bool accepted;
    std::string upper;  // for a code whose only fault is lower case: the form offered
  } cases[] = {
      {kNetwork, "XY", true, ""},    {kNetwork, "AZ", true, ""},
      {kNetwork, "09", true, ""},    {kStation, "A0Z9", true, ""},
      {kNetwork, "xy", false, "XY"}, {kNetwork, "X-", false, ""},
      {kChannel, "h", false, "H"},   {kStation, "abc", false, "ABC"},
      {kNetwork, "z", false, "Z"},   {kNetwork, "a", false, "A"},
      {kChannel, "Hz", false, "HZ"}, {kStation, "aBCz", false, "ABCZ"},
      {kNetwork, "@", false, ""},    {kNetwork, "[", false, ""},
      {kNetwork, "`", false, ""},    {kNetwork, "{", false, ""},
      {kChannel, "/", false, ""},    {kChannel, ":", false, ""},
      {kStation, "A B", false, ""},  {kNetwork, " ", false, ""},
      {kNetwork, "x:", false, ""},
  };
  const char* const options[] = {"--network", "--channel", "--station"};
  const char* const rules[] = {"a network code is 1 or 2", "a channel identifier is 1 or 2",
                               "a station code is 1 to 5"};
  const char* const windowTexts[] = {kNetworkCharactersText, kChannelCharactersText,
                                     kStationCharactersText};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(options[c.field]) + " \"" + c.code + "\"");
    // The fields not under test get codes known to be good, so that a refusal can only come from
    // the row's own code.
    const std::string network = c.field == kNetwork ? c.code : "XY";
    const std::string channel = c.field == kChannel ? c.code : "HH";
    std::vector<std::string> arguments = {"--network", network, "--channel", channel};
    if (c.field == kStation) arguments.insert(arguments.end(), {"--station", c.code});
    arguments.insert(arguments.end(), {"/source", "/destination"});
    const Parsed parsed = Parse(arguments);
    // Three outcomes: empty for an accepted code, the upper-case offer when the row has one, the
    // field's rule otherwise. For "h" as a channel it is the offer of H; for ":" it is the
    // sentence from `rules`.
    std::string refusal;
    if (!c.upper.empty()) {
      refusal = std::string(options[c.field]) + " \"" + c.code +
                "\": codes are upper case; did you mean " + c.upper + "?\n";
    } else if (!c.accepted) {
      refusal = std::string(options[c.field]) + " \"" + c.code + "\": " + rules[c.field] +
                " ASCII letters or digits.\n";
    }
    EXPECT_EQ(parsed.err, refusal);
    EXPECT_EQ(parsed.status, c.accepted ? std::nullopt : std::optional<int>(cli::kExitUsage));

    // The same codes as the window would hold them. The station goes in by pointer, null in the
    // rows that test another field, as it is optional there too.
    const StartFields fields{"/source", "/destination", network, channel};
    // A new sink for each row, so that Texts holds only what this row caused.
    testing::RecordingSink window;
    EXPECT_EQ(CheckStartFields(fields, window, c.field == kStation ? &c.code : nullptr),
              c.accepted);
    // The window has one text per field, whatever the fault: "xy" and "X-" both give the network's
    // text, although the command line words them differently.
    EXPECT_EQ(window.Texts(), c.accepted ? std::vector<std::string>{}
                                         : std::vector<std::string>{windowTexts[c.field]});
  }
}

// An unknown option is named as unknown, with the closest known one, even where a required option
// is missing because of it; the value of a known option is never taken for an option.
TEST(OptionsTest, UnknownOptionsAreNamedWithTheClosestKnownOne) {
  // One row for each way to a name. "--netwrok" is two replacements from --network; "--chanel=HH"
  // is cut at the equals sign and is then one letter short; "--net" begins a known name and counts
  // as distance 0. "--quiet" is near nothing and gets the full list, which follows the order in
  // which the options are added: a new option changes this row.
  const struct Case {
    std::vector<std::string> arguments;
    std::string err;
  } cases[] = {
      {{"--netwrok", "XY", "--channel", "HH", "/s", "/d"},
       "Unknown option --netwrok; did you mean --network?\n"},
      {{"--network", "XY", "--chanel=HH", "/s", "/d"},
       "Unknown option --chanel; did you mean --channel?\n"},
      {{"--net", "XY", "--channel", "HH", "/s", "/d"},
       "Unknown option --net; did you mean --network?\n"},
      {{"--network", "XY", "--channel", "HH", "--quiet", "/s", "/d"},
       "Unknown option --quiet; the options are --help --station --jobs --network --channel "
       "--layout --location --encoding --byte-order --record-length --plot-folder --overlaps "
       "--fill-only --dry-run --plot --verify --report --availability --metrics --version.\n"},
  };
  for (const Case& c : cases) {
    const Parsed parsed = Parse(c.arguments);
    EXPECT_EQ(parsed.status, cli::kExitUsage);
    // The hint closes both forms of the message, so it is added here and not repeated in the rows.
    EXPECT_EQ(parsed.err, c.err + "Run with --help for more information.\n");
  }
  // After "--" a folder may begin with "-".
  const Parsed folder = Parse({"--network", "XY", "--channel", "HH", "--", "-s", "/d"});
  EXPECT_FALSE(folder.status.has_value()) << folder.err;
  // The path was made absolute from whatever folder the test runs in, so only its end can be
  // compared.
  EXPECT_EQ(folder.options.source.substr(folder.options.source.size() - 3), "/-s");
}

// --availability takes a name whose extension gives the form, in any letter case; any other is
// refused before the batch begins.
TEST(OptionsTest, AvailabilityNamesItsForm) {
  // The mixed-case extensions show that case does not matter there. "svg" is refused although it
  // spells a known form: without a dot it is a name, not an extension.
  const struct Case {
    const char* path;
    bool accepted;
  } cases[] = {{"run.json", true}, {"run.CSV", true}, {"a/run.Svg", true},
               {"run.txt", false}, {"run", false},    {"svg", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Parsed parsed =
        Parse({"--network", "XY", "--channel", "HH", "--availability", c.path, "/source", "/dest"});
    if (c.accepted) {
      EXPECT_FALSE(parsed.status.has_value()) << parsed.err;
      // The path is kept as typed: unlike the source, the destination and the picture folder, it
      // is not made absolute by the parser.
      EXPECT_EQ(parsed.options.fieldTools.availabilityPath, c.path);
    } else {
      EXPECT_EQ(parsed.status, cli::kExitUsage);
      // Searched for and not compared whole, because the parser may print more around the message.
      EXPECT_NE(parsed.err.find("--availability: the availability's name must end in .json, "
                                ".csv or .svg"),
                std::string::npos)
          << parsed.err;
    }
  }
}

// --metrics takes .json or .csv, in any letter case; any other name is refused before the batch
// begins, with exit status 2.
TEST(OptionsTest, MetricsNamesItsForm) {
  // Differs from the availability's table in one form: a .svg name is refused, as metrics have no
  // picture.
  const struct Case {
    const char* path;
    bool accepted;
  } cases[] = {{"day.json", true}, {"day.CSV", true},  {"a/day.Json", true},
               {"day.svg", false}, {"day.txt", false}, {"csv", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Parsed parsed =
        Parse({"--network", "XY", "--channel", "HH", "--metrics", c.path, "/source", "/dest"});
    if (c.accepted) {
      EXPECT_FALSE(parsed.status.has_value()) << parsed.err;
      // Stored unchanged, with the letter case of its extension.
      EXPECT_EQ(parsed.options.fieldTools.metricsPath, c.path);
    } else {
      EXPECT_EQ(parsed.status, cli::kExitUsage);
      EXPECT_NE(parsed.err.find("--metrics: the metrics' name must end in .json or .csv"),
                std::string::npos)
          << parsed.err;
    }
  }
}

// The help says what the program does in plain words, with an example and the exit statuses, and
// within 80 columns.
TEST(OptionsTest, HelpHasAnExampleAndTheExitStatuses) {
  // The short form comes from the library and is not in the help text. Neither call gives the
  // required options or operands, so help must win over the complaint about them.
  for (const char* flag : {"--help", "-h"}) {
    const Parsed parsed = Parse({flag});
    // Asking for help is a success: the text goes to `out`, and `err` must stay empty.
    EXPECT_EQ(parsed.status, cli::kExitAllConverted);
    EXPECT_EQ(parsed.err, "");
    const std::string& help = parsed.out;
    // The statuses are looked for with the line break and indent before them, so that a 0 or a 2
    // elsewhere in the text does not count.
    for (const char* part : {"Usage: sismova-convert", "--network NN", "--channel CC",
                             "--station CODE", "--jobs N", "--version", "Example:\n",
                             "  sismova-convert --network XY --channel HH recordings mseed\n",
                             "Exit status:\n", "\n  0 ", "\n  1 ", "\n  2 ", "\n  130 "}) {
      EXPECT_NE(help.find(part), std::string::npos) << part;
    }
    // The parser's own notation would mean nothing to the reader.
    for (const char* raw : {"TEXT", "UINT", "REQUIRED", "[1 - 256]", "Positionals"}) {
      // These words belong to the library's generated help; finding one would mean that the fixed
      // text no longer replaces it.
      EXPECT_EQ(help.find(raw), std::string::npos) << raw;
    }
    std::istringstream lines(help);
    // A line of exactly 80 characters still passes.
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  }
}

// The archive layout's options: --location only with --layout sds, 0 to 2 ASCII letters or digits.
TEST(OptionsTest, LayoutAndLocation) {
  // The defaults of `layout` and `location` let a refused row give only its arguments and status,
  // as the other members are compared only when there is no status.
  struct Case {
    std::vector<std::string> arguments;
    std::optional<int> status;
    Layout layout = Layout::kDayOfYear;
    std::string location = {};
  };
  // The refused rows fail at two stages. "000", "0/", the non-ASCII letter and the layout "tree"
  // are bad values in themselves and fall to the validators; --location, --plot-folder or
  // --overlaps without sds, and --plot in sds without a folder, are good values in a wrong
  // combination.
  const Case cases[] = {
      {{"--layout", "sds", "--location", "00"}, std::nullopt, Layout::kSds, "00"},
      {{"--layout", "sds"}, std::nullopt, Layout::kSds, ""},
      {{"--layout", "sds", "--location", "A"}, std::nullopt, Layout::kSds, "A"},
      {{}, std::nullopt, Layout::kDayOfYear, ""},
      {{"--layout", "doy"}, std::nullopt, Layout::kDayOfYear, ""},
      {{"--layout", "sds", "--location", "000"}, cli::kExitUsage},
      {{"--layout", "sds", "--location", "0/"}, cli::kExitUsage},
      {{"--layout", "sds", "--location", "\xc3\xa9"}, cli::kExitUsage},  // not ASCII
      {{"--location", "00"}, cli::kExitUsage},  // the day-of-year layout has no location
      {{"--layout", "sds", "--jobs", "2"}, std::nullopt, Layout::kSds},
      {{"--layout", "sds", "--plot-folder", "/pictures", "--verify", "--report", "r.csv"},
       std::nullopt,
       Layout::kSds},
      // Pictures never go into the archive: the SDS layout's --plot needs a folder of its own.
      {{"--layout", "sds", "--plot", "--verify"}, cli::kExitUsage},
      {{"--plot-folder", "/pictures"}, cli::kExitUsage},
      {{"--overlaps", "trim"}, cli::kExitUsage},
      {{"--layout", "tree"}, cli::kExitUsage},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"--network", "XY", "--channel", "HH"};
    // The row's options go in before the two operands, because the last operand is taken as the
    // destination.
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    arguments.push_back("/source");
    arguments.push_back("/archive");
    // back() of an empty vector is undefined, and the row that tests the defaults has no
    // arguments.
    const std::string name = c.arguments.empty() ? "(none)" : c.arguments.back();
    const Parsed parsed = Parse(arguments);
    EXPECT_EQ(parsed.status, c.status) << name << ": " << parsed.err;
    if (!c.status) {
      EXPECT_EQ(parsed.options.layout, c.layout) << name;
      EXPECT_EQ(parsed.options.location, c.location) << name;
    }
  }
}

// The record format's options, for both layouts: each value outside its choices is refused before
// anything is written; left out, each takes the layout's default.
TEST(OptionsTest, RecordFormatAndOverlaps) {
  // `format` is what the run would write, not what was typed, so a row that sets one field must
  // also spell out the layout's defaults for the others.
  struct Case {
    std::vector<std::string> arguments;
    std::optional<int> status;
    RecordFormat format = {};
    bool trim = false;
  };
  const RecordFormat sds = kSdsDefaultFormat;
  // The accepted rows change one or two fields and so show that the rest stay put: --record-length
  // 512 in sds keeps big-endian Steim-2. Among the lengths, 128 and 16384 are powers of two just
  // outside the range and 300 is inside it but no power; "4096x" and "-4096" hold a good number
  // with a character that is no digit. "STEIM2" shows that these names, unlike extensions, must
  // match in case.
  const Case cases[] = {
      {{}, std::nullopt, RecordFormat{}},
      {{"--layout", "sds"}, std::nullopt, sds},
      {{"--encoding", "steim2"}, std::nullopt, {4096, SteimEncoding::kSteim2, ByteOrder::kLittle}},
      {{"--byte-order", "big", "--record-length", "512"},
       std::nullopt,
       {512, SteimEncoding::kSteim1, ByteOrder::kBig}},
      {{"--layout", "sds", "--encoding", "steim1", "--record-length", "8192"},
       std::nullopt,
       {8192, SteimEncoding::kSteim1, ByteOrder::kBig}},
      {{"--layout", "sds", "--byte-order", "little", "--record-length", "256"},
       std::nullopt,
       {256, SteimEncoding::kSteim2, ByteOrder::kLittle}},
      {{"--layout", "sds", "--overlaps", "trim"}, std::nullopt, sds, true},
      {{"--layout", "sds", "--overlaps", "refuse"}, std::nullopt, sds, false},
      {{"--encoding", "steim3"}, cli::kExitUsage},
      {{"--encoding", "STEIM2"}, cli::kExitUsage},
      {{"--byte-order", "native"}, cli::kExitUsage},
      {{"--record-length", "128"}, cli::kExitUsage},
      {{"--record-length", "300"}, cli::kExitUsage},
      {{"--record-length", "16384"}, cli::kExitUsage},
      {{"--record-length", "4096x"}, cli::kExitUsage},
      {{"--record-length", "-4096"}, cli::kExitUsage},
      {{"--layout", "sds", "--overlaps", "keep"}, cli::kExitUsage},
      // The check reads back every format either layout writes.
      {{"--verify", "--encoding", "steim2"},
       std::nullopt,
       {4096, SteimEncoding::kSteim2, ByteOrder::kLittle}},
      {{"--verify", "--encoding", "steim2", "--byte-order", "big", "--record-length", "512"},
       std::nullopt,
       {512, SteimEncoding::kSteim2, ByteOrder::kBig}},
      {{"--layout", "sds", "--verify", "--record-length", "512"},
       std::nullopt,
       {512, SteimEncoding::kSteim2, ByteOrder::kBig}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"--network", "XY", "--channel", "HH"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    arguments.push_back("/source");
    arguments.push_back("/archive");
    const std::string name = c.arguments.empty() ? "(none)" : c.arguments.back();
    const Parsed parsed = Parse(arguments);
    EXPECT_EQ(parsed.status, c.status) << name << ": " << parsed.err;
    if (!c.status) {
      // Compared after RunRecordFormat and not field by field in the options, where a value left
      // out is still unset.
      EXPECT_EQ(cli::RunRecordFormat(parsed.options), c.format) << name;
      EXPECT_EQ(parsed.options.trimOverlaps, c.trim) << name;
    }
  }
}

}  // namespace
// --fill-only and --dry-run belong to the archive: in the day-of-year layout they are refused,
// never silently without effect.
TEST(OptionsTest, FillOnlyAndDryRunNeedTheArchive) {
  // The members are filled by position: status, fillOnly, dryRun, then the message. A row that
  // leaves the flags out expects both to be false.
  struct Case {
    std::vector<std::string> arguments;
    std::optional<int> status;
    bool fillOnly = false;
    bool dryRun = false;
    std::string err = {};
  };
  const Case cases[] = {
      {{"--layout", "sds"}, std::nullopt},
      {{"--layout", "sds", "--fill-only"}, std::nullopt, true},
      {{"--layout", "sds", "--dry-run"}, std::nullopt, false, true},
      {{"--layout", "sds", "--fill-only", "--dry-run"}, std::nullopt, true, true},
      {{"--fill-only"}, cli::kExitUsage, false, false, "--fill-only: needs --layout sds"},
      {{"--dry-run"}, cli::kExitUsage, false, false, "--dry-run: needs --layout sds"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"--network", "XY", "--channel", "HH"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    arguments.push_back("/source");
    arguments.push_back("/archive");
    // Needs no guard against an empty list, as each row here has at least one argument; a row
    // without any would need the "(none)" of the tables above.
    const std::string name = c.arguments.back();
    const Parsed parsed = Parse(arguments);
    EXPECT_EQ(parsed.status, c.status) << name << ": " << parsed.err;
    // An accepted row has an empty `err`, which find locates at position 0, so the check holds for
    // it without a case of its own.
    EXPECT_NE(parsed.err.find(c.err), std::string::npos) << name << ": " << parsed.err;
    if (!c.status) {
      // Both flags are compared in each accepted row, so an option that also set the other one's
      // flag would show.
      EXPECT_EQ(parsed.options.fillOnly, c.fillOnly) << name;
      EXPECT_EQ(parsed.options.dryRun, c.dryRun) << name;
    }
  }
}

}  // namespace sismova
