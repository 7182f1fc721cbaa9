/*
 * Turns the arguments of a run into a ConvertOptions, or into an exit status when the program must
 * end there. ParseCommandLine registers the options with CLI11, looks for unknown options itself,
 * lets the library parse, then checks the combinations and the codes and makes the paths absolute,
 * in that order; the first fault found is the one reported. Values that need another type wait as
 * text in GivenTexts until parsing has succeeded. RunRecordFormat lays the record options given
 * over the layout's defaults.
 */
#include "cli/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/file_system.h"

namespace sismova::cli {

namespace {

// The whole of --help, in plain words and within 80 columns.
constexpr const char* kHelp =
    R"(Usage: sismova-convert [OPTIONS] --network NN --channel CC SOURCE DESTINATION

Converts every recorder file under the folder SOURCE and its subfolders (a file
whose extension is r or R and two digits, such as X0001143.R01) into three
MiniSEED files, one per component Z, N and E, in DESTINATION/<day of year>/;
or, with --layout sds, into the day files of an SDS archive in DESTINATION.
SOURCE may also be one or more recorder files, converted in the order given.

  --network NN     network code: 1 or 2 capital letters or digits (required)
  --channel CC     channel identifier: 1 or 2 capital letters or digits; the
                   component letter follows it (required)
  --station CODE   station code written instead of the one each file records:
                   1 to 5 capital letters or digits
  --layout NAME    doy (the default): DESTINATION/<day of year>/ as the window
                   writes; sds: an SDS archive of day files,
                   YEAR/NET/STA/CHAN.D/NET.STA.LOC.CHAN.D.YEAR.DAY, added in
                   order of start time (--jobs files are read and encoded ahead)
  --location LL    location code of the sds layout: 0 to 2 capital letters or
                   digits (default empty)
  --encoding E     steim1 or steim2: the compression of the records written
                   (default: steim1 for doy, steim2 for new sds day files)
  --byte-order B   little or big: the byte order of the records written
                   (default: little for doy, big for new sds day files)
  --record-length N
                   bytes per record: 256, 512, 1024, 2048, 4096 (the default)
                   or 8192. Records added to an existing day file take that
                   file's length, encoding and byte order when it is Steim-1
                   or Steim-2, so that an archive stays in its own format
  --overlaps WHAT  sds: refuse (the default) refuses a recording whole when
                   samples fall on archived data with other values; trim keeps
                   the archive's samples, adds the recording's others, and says
                   each stretch left out on stderr and in --report (trimmed)
  --fill-only      sds: add samples only to streams the archive holds; a file
                   that would start another stream is refused
  --dry-run        read and plan everything, write nothing (no output, day
                   file, folder, lock, picture or report); each output or day
                   file the run would write is named with its samples; the
                   exit status is the run's
  --jobs N         files converted at once, 1 to 256; each file being converted
                   takes 11 MB of memory. By default, the number of processors;
                   1 converts one file after the other
  --plot           a quick-look picture of each converted file beside its
                   outputs (<station>_<network>_<YYMMDD_HHMMSS>.svg); sds:
                   needs --plot-folder, as an archive holds day files only
  --plot-folder DIR
                   sds: the pictures go to DIR/YEAR/NET/STA/<recorder file
                   name>_<YYMMDD_HHMMSS>.svg (folders made as needed); implies
                   --plot
  --verify         read every output back, decode it and compare it with the
                   recorder file's samples, in the format written; a file that
                   differs is not counted (sds: each day file written, before it
                   replaces the old)
  --report FILE    an account of the batch, written at its end: JSON for a FILE
                   ending in .json, CSV for .csv
  --availability FILE  each stream's recordings, gaps, overlaps and coverage
                   of each UTC day, written at the batch's end: JSON for a
                   FILE ending in .json, CSV for .csv, a picture for .svg;
                   streams with gaps or overlaps are also summed up on stderr;
                   sds: of what the archive's day files hold after the run, on
                   the days it reached, as sismova-quality reads them
  --metrics FILE   quality metrics of each stream and UTC day, by the names data
                   centres use (MUSTANG's): availability, gaps, overlaps, and
                   the samples' min, max, mean, median, RMS variance, distinct
                   values and clipped samples, written at the batch's end: JSON
                   for a FILE ending in .json, CSV for .csv; dead channels and
                   clipping are also named on stderr; sds: of the archive's day
                   files after the run, with the records' state of health and
                   what the run added, trimmed and refused on each day
  --help           this help
  --version        the program's version

Letters and digits are the ASCII ones; codes are upper case, as in SEED.
Messages go to stderr, each naming the recorder file it concerns; the counts go
to stdout. Ctrl-C (or SIGTERM, SIGHUP, a closed standard output) stops after
the files being converted; a second Ctrl-C abandons those files. An output
appears whole or not at all.

Example:
  sismova-convert --network XY --channel HH recordings mseed
converts recordings/X0001143.R01, recorded by station ABC from 29 August 2005,
09:26:15, into mseed/241/ABC_XY_050829_092615.HHZ.mseed, and the same name with
HHN and HHE.
  sismova-convert --layout sds --network XY --channel HH recordings archive
adds the same samples to archive/2005/XY/ABC/HHZ.D/XY.ABC..HHZ.D.2005.241
(and HHN.D, HHE.D): one file per component and UTC day, split at midnight,
records in time order. Running it again adds nothing; samples that overlap
archived data with other values are refused.

Exit status:
  0    every recorder file found was converted, or none was found
  1    a file was not converted (stderr says which and why), a folder could not
       be searched, or the run was stopped
  2    bad usage: an unknown option, a missing or bad value, a SOURCE or
       DESTINATION that is not an existing folder (or, for SOURCE, recorder
       files), or a --report, --availability, --metrics or --plot place that
       cannot be written
  130  a second Ctrl-C abandoned the files being converted
)";

// Edits (insertions, deletions, substitutions) that turn `a` into `b`.
std::size_t EditDistance(const std::string& a, const std::string& b) {
  // row[j] holds the distance between the letters of `a` taken so far and the first j letters of
  // `b`; before any letter of `a` that is j insertions. One row is enough, as each pass needs only
  // the one before it.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // The cell up and to the left, saved before it is overwritten. row[0] becomes i: the deletions
    // that turn i letters into none.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      // The cheapest of deleting a[i - 1], inserting b[j - 1], and replacing one by the other,
      // which is free when they are equal. For "ab" and "b" the first pass leaves row = {1, 1},
      // and the second gets min(2, 3, 1 + 0) = 1.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The long names with their dashes, in the order the options were added. The operand SOURCE has no
// long name and so does not appear.
std::vector<std::string> OptionNames(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::Option* option : app.get_options()) {
    for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
  }
  return names;
}

// Offers the nearest name when it is near enough and lists them all otherwise. On equal distances
// the first one added wins, as only a smaller distance replaces the best: "--p" begins both
// --plot-folder and --plot, and --plot-folder is offered.
std::string UnknownOptionText(const CLI::App& app, const std::string& given) {
  const std::vector<std::string> names = OptionNames(app);
  std::string closest;
  std::size_t best = std::string::npos;
  for (const std::string& name : names) {
    // A shortened name is taken as close as can be.
    const std::size_t distance = name.rfind(given, 0) == 0 ? 0 : EditDistance(given, name);
    if (distance < best) {
      best = distance;
      closest = name;
    }
  }
  std::string text = "Unknown option " + given;
  // The allowance grows with the length typed. "--netwrok" has 9 characters, so 1 + 9 / 3 = 4
  // edits are allowed, and --network is 2 away. "--quiet" has 7, which allows 3, and no name is
  // that close.
  if (best <= 1 + given.size() / 3) return text + "; did you mean " + closest + "?";
  text += "; the options are";
  for (const std::string& name : names) text += " " + name;
  return text + ".";
}

// The first argument that looks like an option and is none, or empty. The values of options are
// passed over, so that "--station -AB" is not mistaken; after "--" everything is an operand.
std::string FindUnknownOption(const CLI::App& app, int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--") break;
    if (argument.size() < 2 || argument[0] != '-') continue;
    // "--chanel=HH" is looked up as "--chanel". Without an equals sign find returns npos, and
    // substr keeps the whole argument.
    const std::string name = argument.substr(0, argument.find('='));
    const CLI::Option* option = app.get_option_no_throw(name);
    if (!option) return name;
    // Passes over the value when it is the next argument: after "--station" the "-AB" is not
    // examined. In "--station=-AB" the name is shorter than the argument, so the value is already
    // behind us and nothing more is skipped.
    if (option->get_type_size_max() > 0 && name.size() == argument.size()) ++i;
  }
  return {};
}

// The value as the user can read it back: printable ASCII as it is, any other byte as \xNN.
std::string Printable(const std::string& value) {
  std::string text;
  // Read as unsigned: a negative char would widen to an int that %02X prints with more than two
  // digits.
  for (unsigned char c : value) {
    if (c >= 0x20 && c < 0x7f) {
      text += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      text += escaped;
    }
  }
  return text;
}

// Letters of either case and digits: a lower-case code is told its upper-case form after parsing.
bool IsCodeOfEitherCase(const std::string& value, std::size_t maxLength) {
  // Lower case must pass here, or the parser would refuse the code before CheckCodes can offer the
  // upper-case form.
  const CodeFault fault = FindCodeFault(value, maxLength);
  return fault == CodeFault::kNone || fault == CodeFault::kLowerCase;
}

// The values of options that are read into other types once parsed, and the operands.
struct GivenTexts {
  std::vector<std::string> sources;
  std::string layout = "doy";
  std::string encoding, byteOrder;
  std::size_t recordLength = 0;
  std::string overlaps = "refuse";
};

// Every option and operand of the program, with the checks of single values.
void AddOptions(CLI::App& app, ConvertOptions& options, GivenTexts& given) {
  // The names bind by position, so they must follow the order of GivenTexts' members, here and in
  // ParseAndCheck. The library keeps references to these members and to `options` and writes
  // through them while parsing, so both must live until the parse is over.
  auto& [sources, layout, encoding, byteOrder, recordLength, overlaps] = given;
  // Replaces the library's generated help with the fixed text, so an option added below must also
  // be described in kHelp by hand.
  app.formatter_fn([](const CLI::App*, std::string, CLI::AppFormatMode) { return kHelp; });
  app.add_option("--station", options.stationCode);
  app.add_option("--jobs", options.jobs)->check(CLI::Range(1u, kMaxJobs));
  // Only presence is checked here; length and alphabet wait for CheckCodes, which can show the
  // value typed.
  app.add_option("--network", options.networkCode)->required();
  app.add_option("--channel", options.channelId)->required();
  // A validator returns an empty text for a good value and the reason for a bad one, which the
  // library throws as a ValidationError. The validators below work the same way.
  app.add_option("--layout", layout)
      ->check(CLI::Validator(
          [](const std::string& text) {
            return text == "doy" || text == "sds" ? std::string() : "doy or sds expected";
          },
          "doy|sds"));
  app.add_option("--location", options.location)
      ->check(CLI::Validator(
          [](const std::string& code) {
            return code.empty() || IsCodeOfEitherCase(code, kMaxLocation)
                       ? std::string()
                       : "0 to 2 ASCII letters or digits expected";
          },
          "LL"));
  app.add_option("--encoding", encoding)
      ->check(CLI::Validator(
          [](const std::string& text) {
            return ParseEncoding(text) ? std::string() : "steim1 or steim2 expected";
          },
          "steim1|steim2"));
  app.add_option("--byte-order", byteOrder)
      ->check(CLI::Validator(
          [](const std::string& text) {
            return ParseByteOrder(text) ? std::string() : "little or big expected";
          },
          "little|big"));
  app.add_option("--record-length", recordLength)
      ->check(CLI::Validator(
          [](const std::string& text) {
            // The digits are checked before std::stoul sees the text: it would throw on an empty
            // one, stop at the x of "4096x" and wrap a negative number round. Five digits cannot
            // overflow; 16384 and 300 get through to IsRecordLength and are refused there.
            const bool digits =
                !text.empty() && text.size() <= 5 &&
                std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
            return digits && IsRecordLength(std::stoul(text))
                       ? std::string()
                       : "a power of two from 256 to 8192 expected";
          },
          "N"));
  app.add_option("--plot-folder", options.plotFolder);
  app.add_option("--overlaps", overlaps)
      ->check(CLI::Validator(
          [](const std::string& text) {
            return text == "refuse" || text == "trim" ? std::string() : "refuse or trim expected";
          },
          "refuse|trim"));
  app.add_flag("--fill-only", options.fillOnly);
  app.add_flag("--dry-run", options.dryRun);
  AddFieldToolsOptions(app, options.fieldTools);
  // SOURCE may be one or more recorder files instead of a folder; DESTINATION is the last
  // operand.
  app.add_option("SOURCE", sources)->required();
  app.set_version_flag("--version", "sismova-convert " SISMOVA_VERSION);
}

// Parses the arguments, then checks what single values cannot tell: options that need others.
// Returns the exit status when the program ends here.
std::optional<int> ParseAndCheck(CLI::App& app, int argc, const char* const* argv,
                                 ConvertOptions& options, GivenTexts& given, std::ostream& out,
                                 std::ostream& err) {
  auto& [sources, layout, encoding, byteOrder, recordLength, overlaps] = given;
  // Runs before the library's parse, which would otherwise complain of a missing --network when
  // the user typed --netwrok.
  if (const std::string unknown = FindUnknownOption(app, argc, argv); !unknown.empty()) {
    err << UnknownOptionText(app, unknown) << "\nRun with --help for more information.\n";
    return kExitUsage;
  }
  try {
    app.parse(argc, argv);
    // required() on SOURCE is content with one operand, so the second is demanded here. With
    // "a.R01 b.R01 out", out becomes the destination and the two files stay in `sources`.
    if (sources.size() < 2) throw CLI::RequiredError("DESTINATION");
    options.destination = sources.back();
    sources.pop_back();
    options.layout = layout == "sds" ? Layout::kSds : Layout::kDayOfYear;
    // Nothing given is silently without effect.
    if (options.layout != Layout::kSds && app.count("--location")) {
      throw CLI::ValidationError("--location", "needs --layout sds");
    }
    if (options.layout != Layout::kSds && app.count("--plot-folder")) {
      throw CLI::ValidationError("--plot-folder", "needs --layout sds");
    }
    // To the tests on plotFolder below, an empty folder would look like none given, and the option
    // would have no effect.
    if (app.count("--plot-folder") && options.plotFolder.empty()) {
      throw CLI::ValidationError("--plot-folder", "a folder expected");
    }
    if (!options.plotFolder.empty()) options.fieldTools.choice.plot = true;
    // An archive holds day files only: tools that scan it expect nothing else there.
    if (options.layout == Layout::kSds && options.fieldTools.choice.plot &&
        options.plotFolder.empty()) {
      throw CLI::ValidationError("--plot",
                                 "with --layout sds needs --plot-folder DIR, outside "
                                 "the archive");
    }
    // Refused even as "--overlaps refuse", which is the default: what counts is that the option
    // was typed, not its value.
    if (options.layout != Layout::kSds && app.count("--overlaps")) {
      throw CLI::ValidationError("--overlaps", "needs --layout sds");
    }
    options.trimOverlaps = overlaps == "trim";
    if (options.layout != Layout::kSds && options.fillOnly) {
      throw CLI::ValidationError("--fill-only", "needs --layout sds");
    }
    // Stored only when typed, since an unset optional is what makes RunRecordFormat keep the
    // layout's default. Without the test on --record-length, its initial 0 would pass for a chosen
    // length.
    if (app.count("--encoding")) options.encoding = ParseEncoding(encoding);
    if (app.count("--byte-order")) options.byteOrder = ParseByteOrder(byteOrder);
    if (app.count("--record-length")) options.recordLength = recordLength;
  } catch (const CLI::ParseError& error) {
    // --help and --version arrive here too, as exceptions whose status is 0; exit prints their
    // text to `out` and the message of a fault to `err`. The library's various error codes all
    // become kExitUsage.
    const int status = app.exit(error, out, err);
    return status == 0 ? kExitAllConverted : kExitUsage;
  }
  return std::nullopt;
}

// The codes given, each refused with the reason when it does not fit its field.
std::optional<int> CheckCodes(const CLI::App& app, const ConvertOptions& options,
                              std::ostream& err) {
  // `value` refers into `options` and copies nothing. The rows also set the order of the checks:
  // given --network xy and --channel 0h, only the network is reported.
  const struct {
    const char* option;
    const std::string& value;
    std::size_t maxLength;
    const char* rule;
    bool given;
    bool mayBeEmpty = false;
  } codes[] = {
      {"--network", options.networkCode, kMaxNetworkCode, "a network code is 1 or 2", true},
      {"--channel", options.channelId, kMaxChannelId, "a channel identifier is 1 or 2", true},
      {"--station", options.stationCode, kMaxStationCode, "a station code is 1 to 5",
       options.useStationCode},
      // Checked as it is parsed: only its case is left to tell here, and it may be empty.
      {"--location", options.location, kMaxLocation, "", app.count("--location") > 0, true},
  };
  for (const auto& code : codes) {
    // A station that was not typed is an empty text, which the width check would refuse.
    // useStationCode must therefore be set before this function runs.
    if (!code.given) continue;
    // Every code becomes part of a file name and of each record's header: refused, never cut.
    const CodeFault fault = code.mayBeEmpty && code.value.empty()
                                ? CodeFault::kNone
                                : FindCodeFault(code.value, code.maxLength);
    if (fault == CodeFault::kNone) continue;
    // Lower case is kept apart because its correction is known. Any other fault may come from
    // arbitrary bytes, hence Printable; with lower case as the only fault, the text is letters and
    // digits and can be shown as it is.
    if (fault != CodeFault::kLowerCase) {
      err << code.option << " \"" << Printable(code.value) << "\": " << code.rule
          << " ASCII letters or digits.\n";
      return kExitUsage;
    }
    // SEED and SDS codes are upper case; a lower-case one would split an archive between xy/
    // and XY/. Refused rather than changed, so that what is written is what was typed.
    err << code.option << " \"" << code.value << "\": codes are upper case; did you mean "
        << UpperCaseCode(code.value) << "?\n";
    return kExitUsage;
  }
  return std::nullopt;
}

// SOURCE and DESTINATION, and the picture folder, made absolute.
void TakePaths(const std::vector<std::string>& sources, ConvertOptions& options) {
  // Needs at least one source, as front() of an empty vector is undefined. ParseAndCheck ensures
  // it by demanding two operands and taking off only one.
  options.source = MakeAbsolute(sources.front());
  options.sourceFiles.clear();
  // A single source may be a folder, so it goes into `source` alone and sourceFiles stays empty.
  // Of several, the first is in both.
  if (sources.size() > 1) {
    for (const std::string& source : sources) options.sourceFiles.push_back(MakeAbsolute(source));
  }
  if (!options.plotFolder.empty()) options.plotFolder = MakeAbsolute(options.plotFolder);
  options.destination = MakeAbsolute(options.destination);
}

}  // namespace

std::optional<int> ParseCommandLine(int argc, const char* const* argv, ConvertOptions& options,
                                    std::ostream& out, std::ostream& err) {
  CLI::App app{"", "sismova-convert"};
  GivenTexts given;
  AddOptions(app, options, given);
  if (const std::optional<int> status = ParseAndCheck(app, argc, argv, options, given, out, err)) {
    return status;
  }
  // Set before CheckCodes reads it. The option's count is asked, not its text, so that --station
  // "" is refused as an empty code and not taken for absent.
  options.useStationCode = app.count("--station") > 0;
  if (const std::optional<int> status = CheckCodes(app, options, err)) return status;
  TakePaths(given.sources, options);
  return std::nullopt;
}

RecordFormat RunRecordFormat(const ConvertOptions& options) {
  // Starts from the layout's default and replaces only the fields given: sds with --record-length
  // 512 gives 512-byte big-endian Steim-2 records.
  RecordFormat format = options.layout == Layout::kSds ? kSdsDefaultFormat : RecordFormat{};
  if (options.encoding) format.encoding = *options.encoding;
  if (options.byteOrder) format.byteOrder = *options.byteOrder;
  if (options.recordLength) format.length = *options.recordLength;
  return format;
}

unsigned DefaultJobs() {
  // hardware_concurrency may return 0 when the number is not known; the clamp makes that 1, and
  // brings 300 down to 256.
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxJobs);
}

std::string MakeAbsolute(const std::string& path) {
  const std::filesystem::path given(path);
  // Either root is enough to leave the path alone. On Windows, C:data has a root name only and
  // \data a root directory only, and neither can take a folder in front of it.
  if (path.empty() || given.has_root_name() || given.has_root_directory()) return path;
  std::error_code error;
  const std::string current = std::filesystem::current_path(error).string();
  // Without a current folder the text stays as typed; Start's checks then judge it.
  if (error) return path;
  // Joined as text, without resolving dots: from /work, "../a" becomes "/work/../a".
  return current + platform::kPathSeparator + path;
}

}  // namespace sismova::cli
