// How the core reports to the user. The core never prints and never shows a box itself: the
// window turns a message into a modal message box, the command line into a line on stderr, and
// the tests into a list they can assert on.
#pragma once

#include <string_view>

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

}  // namespace sismova
