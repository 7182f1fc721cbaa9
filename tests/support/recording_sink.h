// A message sink that keeps every message, for tests to assert on.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "conversion/message_sink.h"

namespace sismova::testing {

struct RecordedMessage {
  std::string text;
  MessageIcon icon;
  std::string subject;
  std::string detail;
};

class RecordingSink : public MessageSink {
 public:
  void Show(const Message& message) override {
    messages.push_back({std::string(message.text), message.icon, std::string(message.subject),
                        std::string(message.detail)});
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts(messages.size());
    std::transform(messages.begin(), messages.end(), texts.begin(),
                   [](const RecordedMessage& m) { return m.text; });
    return texts;
  }
  std::vector<RecordedMessage> messages;
};

}  // namespace sismova::testing
