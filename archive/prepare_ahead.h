// Recorder files made ready for the archive ahead of the one being added: a few threads, each with
// a workspace of its own, load and encode the files of a batch in list order, while the batch adds
// them to the day files one after the other in that same order. Encoding is most of a file's
// work and needs no day file; only adding must go one file at a time.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "archive/archive_writer.h"
#include "batch/batch_events.h"
#include "batch/find_source_files.h"
#include "conversion/message_sink.h"
#include "conversion/workspace.h"

namespace sismova::archive {

// One file of the batch, made ready.
struct PreparedFile {
  ConversionWorkspace* workspace = nullptr;  // holds the file loaded
  EncodedFile encoded;
  // kConverted: LoadSourceFile took it; otherwise what became of it, and `messages` say why.
  ConvertResult loaded = kCannotOpen;
  // What loading showed, to be shown when the file's turn comes.
  std::vector<StoredMessage> messages;
  std::string quickLook;  // with PrepareSettings::plot: the file's picture, drawn
};

struct PrepareSettings {
  std::string archive;
  std::string location;
  bool verify = false;
  bool plot = false;  // draw each file's quick look
  StationCodeChoice station;
  unsigned jobs = 1;  // threads preparing at most
};

class PrepareAhead {
 public:
  // Starts the workers, with a workspace for each file prepared or ready: jobs + 1 of them.
  // `firstWorkspace` must be allocated and is the first; the others are allocated here, and as
  // many as can be are used (the first is always there).
  PrepareAhead(const SourceFileList& files, const PrepareSettings& settings,
               ConversionWorkspace& firstWorkspace);
  // Files not yet begun are not prepared; the workers finish the one in hand and end.
  ~PrepareAhead();
  PrepareAhead(const PrepareAhead&) = delete;
  PrepareAhead& operator=(const PrepareAhead&) = delete;

  // Waits for files[index] and returns it, valid until Release(index). Files are taken in list
  // order, each once.
  PreparedFile& Take(std::size_t index);
  // Frees the file's workspace for a later file.
  void Release(std::size_t index);

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  struct Slot {
    ConversionWorkspace own;
    PreparedFile file;
    std::size_t turn = 0;       // the file it takes next, once the one before has been added
    std::size_t ready = kNone;  // index of the file it holds, once prepared
  };
  void Work();

  const SourceFileList& files_;
  PrepareSettings settings_;
  std::vector<std::unique_ptr<Slot>> slots_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t next_ = 0;  // the next file a worker takes
  bool ending_ = false;
};

}  // namespace sismova::archive
