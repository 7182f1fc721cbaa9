// How the core reports to the user. The core never prints and never shows a box itself: the
// window turns a message into a modal message box, the command line into a line on stderr, and
// the tests into a list they can assert on.
#pragma once

#include <string_view>

namespace sismova {

enum class MessageIcon { Warning, Error, Information };

struct Message {
  std::string_view text;  // the fixed English text, e.g. "Invalid Format!"
  MessageIcon icon = MessageIcon::Warning;
  std::string_view subject;  // the file the message concerns; empty when none
};

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  // Shows one message and returns when the user has taken note of it (a modal box closes).
  virtual void Show(const Message& message) = 0;
};

}  // namespace sismova
