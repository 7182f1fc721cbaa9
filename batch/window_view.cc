/*
 * Turns a batch's events, source-folder edits and messages into calls on the window's controls.
 * Each handler that alters the state copies state_, edits the copy and hands it to Change, which
 * stores it and passes on only the differences. batchShown_ decides whether a folder edit may
 * reset the buttons, and canConvert_, once cleared, keeps Start disabled. Messages take another
 * path: Show opens a box at once and only reads the file label. ShowAll has to run first, since
 * Change compares with state_ and not with what the controls really show.
 */
#include "batch/window_view.h"

#include "batch/start_fields.h"
#include "conversion/message_texts.h"

namespace sismova {

void WindowView::ShowAll() {
  controls_.SetLabel(WindowLabel::kCount, state_.countLabel);
  controls_.SetLabel(WindowLabel::kFile, state_.fileLabel);
  controls_.EnableButton(WindowButton::kStart, state_.startEnabled);
  controls_.EnableButton(WindowButton::kStop, state_.stopEnabled);
  controls_.SetBarRange(state_.barLower, state_.barUpper);
  controls_.SetBarPosition(state_.barPosition);
}

void WindowView::SourceChanged() {
  WindowState next = state_;
  next.countLabel.clear();
  next.fileLabel.clear();
  next.barPosition = 0;
  if (!batchShown_) {
    next.startEnabled = StartAllowed(true);
    next.stopEnabled = false;
  }
  Change(next);
}

void WindowView::ConversionUnavailable() {
  canConvert_ = false;
  WindowState next = state_;
  next.startEnabled = false;
  Change(next);
}

std::string WindowView::BoxText(const Message& message, const std::string& fileLabel) {
  std::string text(message.text);
  // With the label on a.r01, "Invalid Format!" about a.r01 stays one line; with another file or
  // nothing in the label, the path follows on a second line.
  if (!message.subject.empty() && message.subject != fileLabel) {
    text += '\n';
    text += message.subject;
  }
  if (!message.detail.empty()) {
    text += '\n';
    text += message.detail;
  }
  return text;
}

void WindowView::Show(const Message& message) {
  // A remark on a file that converts all the same would hold up the batch for nothing.
  if (message.icon == MessageIcon::Note) return;
  controls_.ShowBox({caption_, BoxText(message, state_.fileLabel), message.icon});
}

void WindowView::BatchBegun(const SourceFileList& files) {
  WindowState next = state_;
  const auto count = static_cast<std::int32_t>(files.size());
  next.countLabel = FilesFoundText(count);
  // An empty search leaves the buttons, the bar and batchShown_ alone, so Start needs no
  // BatchEnded to come back.
  if (count > 0) {
    batchShown_ = true;
    next.startEnabled = false;
    next.stopEnabled = true;
    // One step of the bar per file: with one file too, the bar fills when it is done.
    next.barLower = 0;
    next.barUpper = count;
    next.barPosition = 0;
  }
  Change(next);
}

void WindowView::FileStarted(std::size_t, const std::string& path) {
  WindowState next = state_;
  next.fileLabel = path;
  Change(next);
}

void WindowView::FilesDone(std::int32_t done) {
  WindowState next = state_;
  next.barPosition = done;
  Change(next);
}

void WindowView::FileFinished(const FinishedFile& file) {
  for (const StoredMessage& message : file.messages) Show(message.View());
}

void WindowView::StoppedBefore(std::size_t, const std::string& path) {
  // The label keeps the file the batch stopped before.
  WindowState next = state_;
  next.fileLabel = path;
  Change(next);
}

void WindowView::BatchEnded(const BatchSummary& summary) {
  batchShown_ = false;
  WindowState next = state_;
  next.countLabel = FilesConvertedText(summary.converted, summary.files);
  // StartAllowed keeps the end of a batch from enabling Start after ConversionUnavailable.
  next.startEnabled = StartAllowed(true);
  next.stopEnabled = false;
  // A stopped batch keeps the path StoppedBefore put there.
  if (!summary.stopped) next.fileLabel = kConversionCompletedText;
  Change(next);
}

void WindowView::Change(const WindowState& next) {
  // Taken first: a control's change may run a nested message loop that reaches the view again.
  const WindowState before = state_;
  // Stored before any control is told, so that an event handled in a nested loop copies the new
  // state and not the old one.
  state_ = next;
  if (next.countLabel != before.countLabel)
    controls_.SetLabel(WindowLabel::kCount, next.countLabel);
  if (next.startEnabled != before.startEnabled) {
    controls_.EnableButton(WindowButton::kStart, next.startEnabled);
  }
  if (next.stopEnabled != before.stopEnabled) {
    controls_.EnableButton(WindowButton::kStop, next.stopEnabled);
  }
  if (next.barLower != before.barLower || next.barUpper != before.barUpper) {
    controls_.SetBarRange(next.barLower, next.barUpper);
  }
  if (next.barPosition != before.barPosition) controls_.SetBarPosition(next.barPosition);
  if (next.fileLabel != before.fileLabel) controls_.SetLabel(WindowLabel::kFile, next.fileLabel);
}

}  // namespace sismova
