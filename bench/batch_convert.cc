// The conversion alone of every recorder file under a folder, for bench/batch.sh: one workspace,
// ConvertFile for each file one after the other, and only the time inside ConvertFile summed.
// What sismova-convert --jobs 1 takes beyond that sum is its per-file overhead.
//
//   sismova-bench-batch-convert SOURCE DESTINATION
//
// Prints "files=N converted=C convert_seconds=S search_seconds=T".
#include <chrono>
#include <cstdio>

#include "batch/batch_driver.h"
#include "batch/find_source_files.h"
#include "conversion/convert_file.h"
#include "conversion/workspace.h"

namespace {

class StderrSink : public sismova::platform::MessageSink {
 public:
  void Show(const sismova::platform::Message& message) override {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(message.subject.size()),
                 message.subject.data(), static_cast<int>(message.text.size()),
                 message.text.data());
  }
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: sismova-bench-batch-convert SOURCE DESTINATION\n");
    return 2;
  }
  StderrSink sink;
  static sismova::ConversionWorkspace workspace;
  if (!sismova::AllocateWorkspace(workspace, sink)) return 1;
  sismova::StoreBatchSettings(workspace, argv[2], "XY", "HH");

  const auto searchStart = std::chrono::steady_clock::now();
  sismova::SourceFileList files;
  sismova::FindSourceFiles(files, argv[1], true);
  const double searchSeconds = SecondsSince(searchStart);

  double convertSeconds = 0;
  for (const std::string& path : files) {
    if (!sismova::SetFilePath(workspace, path)) continue;
    const auto start = std::chrono::steady_clock::now();
    sismova::ConvertFile(workspace, sink);
    convertSeconds += SecondsSince(start);
  }
  std::printf("files=%zu converted=%d convert_seconds=%.6f search_seconds=%.6f\n", files.size(),
              workspace.nConvertedFiles, convertSeconds, searchSeconds);
  return workspace.nConvertedFiles == static_cast<int>(files.size()) ? 0 : 1;
}
