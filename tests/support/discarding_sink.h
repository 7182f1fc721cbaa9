// A message sink that drops every message, for code whose messages a test or benchmark does not
// look at.
#pragma once

#include "conversion/message_sink.h"

namespace sismova::testing {

class DiscardingSink : public MessageSink {
 public:
  void Show(const Message&) override {}
};

}  // namespace sismova::testing
