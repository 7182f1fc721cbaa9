// Converts one recorder file the way the command line does (one workspace, ConvertFile) and
// prints the peak resident memory of the whole process, so that the figure counts everything:
// program, libraries, workspace, and the pages the conversion touches.
//
//   sismova-bench-memory INPUT DESTINATION
#include <sys/resource.h>

#include <cstdio>
#include <cstring>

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: sismova-bench-memory INPUT DESTINATION\n");
    return 2;
  }
  StderrSink sink;
  static sismova::ConversionWorkspace workspace;
  if (!sismova::AllocateWorkspace(workspace, sink)) return 1;
  std::snprintf(workspace.szDestination, sizeof workspace.szDestination, "%s", argv[2]);
  std::memcpy(workspace.szNetworkCode, "  ", 2);
  std::strcpy(workspace.szChannelId, "HH");
  if (!sismova::SetFilePath(workspace, argv[1]) ||
      sismova::ConvertFile(workspace, sink) != sismova::kConverted) {
    return 1;
  }
  struct rusage usage;
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("peak resident memory: %.1f MB (%ld KiB)\n", usage.ru_maxrss / 1024.0,
              usage.ru_maxrss);
  return 0;
}
