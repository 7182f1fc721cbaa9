#include "archive/prepare_ahead.h"

#include <algorithm>
#include <cstring>

#include "fieldtools/field_inspector.h"

namespace sismova::archive {

PrepareAhead::PrepareAhead(const SourceFileList& files, const PrepareSettings& settings,
                           ConversionWorkspace& firstWorkspace)
    : files_(files), settings_(settings) {
  // One file ready beyond those being prepared, so that the workers go on while one is added.
  const std::size_t workers =
      std::max<std::size_t>(1, std::min<std::size_t>(settings.jobs, files.size()));
  for (std::size_t k = 0; k < workers + 1; ++k) {
    auto slot = std::make_unique<Slot>();
    slot->file.workspace = &firstWorkspace;
    if (k > 0) {
      // A slot that cannot have a workspace is not made: the others take every file, so its "Out
      // of memory!" would speak of a failure the batch does not have.
      DiscardingSink discard;
      if (!AllocateWorkspace(slot->own, discard)) break;
      std::memcpy(slot->own.szDestination, firstWorkspace.szDestination,
                  sizeof slot->own.szDestination);
      std::memcpy(slot->own.szNetworkCode, firstWorkspace.szNetworkCode,
                  sizeof slot->own.szNetworkCode);
      std::memcpy(slot->own.szChannelId, firstWorkspace.szChannelId, sizeof slot->own.szChannelId);
      slot->file.workspace = &slot->own;
    }
    slot->turn = slots_.size();
    slots_.push_back(std::move(slot));
  }
  const std::size_t threads = std::min(workers, slots_.size());
  for (std::size_t w = 0; w < threads; ++w) threads_.emplace_back([this] { Work(); });
}

PrepareAhead::~PrepareAhead() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void PrepareAhead::Work() {
  for (;;) {
    std::size_t index = 0;
    Slot* slot = nullptr;
    {
      // Files are taken in list order; file i goes into slot i mod the slots, once the file
      // before it there has been added.
      std::unique_lock lock(mutex_);
      if (ending_ || next_ >= files_.size()) return;
      index = next_++;
      slot = slots_[index % slots_.size()].get();
      // Another worker may wait for this slot with a later file: the turn keeps them in order.
      changed_.wait(lock, [&] { return ending_ || slot->turn == index; });
      if (ending_) return;
    }
    PreparedFile& file = slot->file;
    BufferingSink sink;
    sink.Begin(files_[index]);
    file.loaded = LoadSourceFile(*file.workspace, sink, files_[index], settings_.station);
    file.messages = sink.Take();
    if (file.loaded == kConverted) {
      EncodeForArchive(*file.workspace, settings_.archive, settings_.location, settings_.verify,
                       file.encoded);
      if (settings_.plot) fieldtools::DrawQuickLook(*file.workspace, file.quickLook);
    }
    {
      std::lock_guard lock(mutex_);
      slot->ready = index;
    }
    changed_.notify_all();
  }
}

PreparedFile& PrepareAhead::Take(std::size_t index) {
  Slot& slot = *slots_[index % slots_.size()];
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return slot.ready == index; });
  return slot.file;
}

void PrepareAhead::Release(std::size_t index) {
  Slot& slot = *slots_[index % slots_.size()];
  {
    std::lock_guard lock(mutex_);
    slot.ready = kNone;
    slot.turn = index + slots_.size();
  }
  changed_.notify_all();
}

}  // namespace sismova::archive
