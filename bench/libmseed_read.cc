// The yardstick of sismova-quality: every day file of an SDS archive read and decoded with
// Debian's libmseed, and nothing else done with the samples. Prints the records and samples read.
//
//   sismova-bench-libmseed-read ARCHIVE
#include <libmseed.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sismova-bench-libmseed-read ARCHIVE\n");
    return 2;
  }
  // The day files in name order, as an archive scan meets them.
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[1])) {
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  long long records = 0, samples = 0;
  for (const std::string& path : files) {
    MSFileParam* file = nullptr;
    MSRecord* msr = nullptr;
    int status = MS_NOERROR;
    while ((status = ms_readmsr_r(&file, &msr, path.c_str(), 0, nullptr, nullptr, 1, 1, 0)) ==
           MS_NOERROR) {
      ++records;
      samples += msr->numsamples;
    }
    ms_readmsr_r(&file, &msr, nullptr, 0, nullptr, nullptr, 0, 0, 0);
    if (status != MS_ENDOFFILE) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), ms_errorstr(status));
      return 1;
    }
  }
  std::printf("%lld records, %lld samples\n", records, samples);
  return 0;
}
