// How the core reports to the user. The core never prints and never shows a box itself: the
// window turns a message into a modal message box, the command line into a line on stderr, and
// the tests into a list they can assert on.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sismova {

enum class MessageIcon {
  Warning,
  Error,
  Information,
  // A remark on a file that converts all the same (an incomplete last sample group left out): the
  // command line prints it beside the file; the window, where every box holds up the batch, shows
  // none.
  Note,
};

struct Message {
  Message(std::string_view text, MessageIcon icon = MessageIcon::Warning,
          std::string_view subject = {}, std::string_view detail = {})
      : text(text), icon(icon), subject(subject), detail(detail) {}

  std::string_view text;  // the fixed English text, e.g. "Invalid Format!"
  MessageIcon icon;
  std::string_view subject;  // the file the message concerns; empty when none
  // Where there is one, what the text leaves out: the output path and the system's reason, as
  // "<path>: Permission denied.". Empty otherwise.
  std::string_view detail;
};

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  // Shows one message and returns when the user has taken note of it (a modal box closes).
  virtual void Show(const Message& message) = 0;
};

// A message kept beyond the call that showed it.
struct StoredMessage {
  std::string text;
  MessageIcon icon = MessageIcon::Warning;
  std::string subject;
  std::string detail;

  static StoredMessage From(const Message& message) {
    return {std::string(message.text), message.icon, std::string(message.subject),
            std::string(message.detail)};
  }
  Message View() const { return {text, icon, subject, detail}; }
};

// Keeps the messages of one piece of work (a file's conversion) to be shown later, in one piece.
// A message without a subject of its own takes the path given to Begin.
class BufferingSink : public MessageSink {
 public:
  // Starts the messages of the file at `path`, which must outlive them.
  void Begin(const std::string& path) {
    path_ = &path;
    messages_.clear();
  }
  void Show(const Message& message) override {
    messages_.push_back(StoredMessage::From(message));
    if (message.subject.empty() && path_) messages_.back().subject = *path_;
  }
  std::vector<StoredMessage> Take() { return std::move(messages_); }

 private:
  const std::string* path_ = nullptr;
  std::vector<StoredMessage> messages_;
};

// Drops every message: for work whose failures another part already reports.
class DiscardingSink : public MessageSink {
 public:
  void Show(const Message&) override {}
};

}  // namespace sismova
