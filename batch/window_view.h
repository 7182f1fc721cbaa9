// What the converter's window shows of a batch, apart from any window: the count and current-file
// labels, the progress bar, which of Start and Stop can be clicked, and the message boxes. The
// window hands the batch's events, its own source-folder edits and every message to a WindowView,
// which keeps the state the window shows and tells the window's controls only what changes; the
// window applies each change to its control and keeps its step message and timer to itself.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "batch/batch_events.h"
#include "conversion/message_sink.h"

namespace sismova {

enum class WindowLabel : std::uint8_t {
  kCount,  // "3 file(s) found!", "2 of 3 file(s) converted"
  kFile,   // the file converting, or "Conversion completed!"
};

enum class WindowButton : std::uint8_t { kStart, kStop };

// A modal box with an OK button.
struct MessageBoxContent {
  std::string caption;
  std::string text;
  MessageIcon icon;  // never MessageIcon::Note: remarks are not shown

  bool operator==(const MessageBoxContent& other) const {
    return caption == other.caption && text == other.text && icon == other.icon;
  }
};

// Everything the window shows of a batch. The bar's position is the number of files done, its
// range 0 to the batch's number of files: empty at a batch's start, full once its last file is
// done, whatever the number.
struct WindowState {
  std::string countLabel;
  std::string fileLabel;
  // Before the first batch, the progress control's own range.
  std::int32_t barLower = 0;
  std::int32_t barUpper = 100;
  std::int32_t barPosition = 0;
  bool startEnabled = true;
  bool stopEnabled = false;

  bool operator==(const WindowState& other) const {
    return countLabel == other.countLabel && fileLabel == other.fileLabel &&
           barLower == other.barLower && barUpper == other.barUpper &&
           barPosition == other.barPosition && startEnabled == other.startEnabled &&
           stopEnabled == other.stopEnabled;
  }
};

// The window's controls as the view changes them, one at a time, in the order the window must
// apply them.
class WindowControls {
 public:
  virtual ~WindowControls() = default;
  virtual void SetLabel(WindowLabel label, const std::string& text) = 0;
  virtual void EnableButton(WindowButton button, bool enabled) = 0;
  // The range is always set before a position within it.
  virtual void SetBarRange(std::int32_t lower, std::int32_t upper) = 0;
  virtual void SetBarPosition(std::int32_t position) = 0;
  // Returns once the user has closed the box (a nested message loop may run meanwhile, and with
  // it other events of the view).
  virtual void ShowBox(const MessageBoxContent& box) = 0;
};

// Renders a batch into a window's controls. Every call comes from the window's one thread.
class WindowView : public BatchObserver, public MessageSink {
 public:
  // Boxes are captioned `caption` (the program's title).
  WindowView(WindowControls& controls, std::string caption)
      : controls_(controls), caption_(std::move(caption)) {}

  // Sets every control to the state, whatever it shows now (the template's texts at the window's
  // start): labels empty, Start enabled, Stop disabled, the bar at 0.
  void ShowAll();
  // The source folder's edit changed (typed, or set by the window): both labels empty and the bar
  // at 0; Start and Stop as when idle, unless a batch runs, which keeps them so that Stop still
  // works. The batch's next file puts the bar back.
  void SourceChanged();
  // The window cannot convert (its workspace could not be allocated): Start is disabled and
  // stays so.
  void ConversionUnavailable();

  const WindowState& State() const { return state_; }
  // Between BatchBegun with files and BatchEnded.
  bool BatchShown() const { return batchShown_; }

  // A box for every message but a remark, captioned with the program's title. A message about a
  // file other than the one the file label shows names it on a line of its own, and a message's
  // detail (an output's path and the system's reason) follows on another.
  void Show(const Message& message) override;
  static std::string BoxText(const Message& message, const std::string& fileLabel);

  void BatchBegun(const SourceFileList& files) override;
  void FileStarted(std::size_t index, const std::string& path) override;
  void FilesDone(std::int32_t done) override;
  void FileFinished(const FinishedFile& file) override;
  void Shown(const Message& message) override { Show(message); }
  void StoppedBefore(std::size_t index, const std::string& path) override;
  void BatchEnded(const BatchSummary& summary) override;

 private:
  // Makes `next` the state shown, telling the controls what differs from the state before.
  void Change(const WindowState& next);
  // Start as the window can have it.
  bool StartAllowed(bool enabled) const { return enabled && canConvert_; }

  WindowControls& controls_;
  std::string caption_;
  WindowState state_;
  bool batchShown_ = false;
  bool canConvert_ = true;
};

}  // namespace sismova
