// A message sink that keeps every message, for tests to assert on.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "conversion/message_sink.h"

namespace sismova::testing {

using RecordedMessage = StoredMessage;

class RecordingSink : public MessageSink {
 public:
  void Show(const Message& message) override { messages.push_back(StoredMessage::From(message)); }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts(messages.size());
    std::transform(messages.begin(), messages.end(), texts.begin(),
                   [](const RecordedMessage& m) { return m.text; });
    return texts;
  }
  std::vector<RecordedMessage> messages;
};

}  // namespace sismova::testing
