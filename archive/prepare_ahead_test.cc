#include "archive/prepare_ahead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "tests/support/recording_sink.h"

namespace sismova::archive {
namespace {

// Files that cannot be opened are prepared at once, so the workers run far ahead of a batch that
// adds slowly, and several of them wait for the same workspace.
TEST(PrepareAheadTest, FilesComeInListOrderWhenTheWorkersRunFarAhead) {
  testing::RecordingSink sink;
  ConversionWorkspace first;
  ASSERT_TRUE(AllocateWorkspace(first, sink));
  SourceFileList files;
  for (int i = 0; i < 60; ++i) files.push_back("/no/such/folder/f" + std::to_string(i) + ".r01");

  for (unsigned workers : {1u, 2u, 4u}) {
    auto batch = std::async(std::launch::async, [&] {
      PrepareAhead ahead(files, {"/archive", "", false, false, {}, workers}, first);
      std::vector<std::string> subjects;
      for (std::size_t i = 0; i < files.size(); ++i) {
        PreparedFile& file = ahead.Take(i);
        EXPECT_NE(file.loaded, kConverted);
        for (const StoredMessage& message : file.messages) subjects.push_back(message.subject);
        // Adding is slow: the workers take every later file meanwhile.
        if (i % 7 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ahead.Release(i);
      }
      return subjects;
    });
    if (batch.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << workers << " workers: the batch waits forever";
      std::_Exit(1);  // the workers cannot be joined
    }
    EXPECT_EQ(batch.get(), std::vector<std::string>(files.begin(), files.end())) << workers;
  }
}

}  // namespace
}  // namespace sismova::archive
