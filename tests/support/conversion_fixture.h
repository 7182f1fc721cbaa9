// What the conversion's tests share: a workspace allocated with the example codes, converting
// into a destination folder of its own.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "conversion/convert_file.h"
#include "conversion/workspace.h"
#include "tests/support/example_station.h"
#include "tests/support/recording_sink.h"
#include "tests/support/temp_dir.h"

namespace sismova::testing {

class ConversionFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AllocateWorkspace(workspace, sink));
    ASSERT_EQ(::mkdir(destination.c_str(), 0777), 0);
    std::snprintf(workspace.szDestination, sizeof workspace.szDestination, "%s",
                  destination.c_str());
    SetExampleCodes(workspace);
  }

  // Converts the recorder file at `path` into the destination, as one run does.
  FileOutcome Convert(const std::string& path, const StationCodeChoice& station = {}) {
    EXPECT_TRUE(SetFilePath(workspace, path));
    return ConvertFile(workspace, sink, station);
  }

  TempDir temp;
  const std::string destination = temp / "out";
  ConversionWorkspace workspace;
  RecordingSink sink;
};

}  // namespace sismova::testing
