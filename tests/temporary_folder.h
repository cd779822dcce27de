// A folder of a test's own under /tmp, made before it and removed after it,
// for the tests of what writes files beside their names.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <iterator>
#include <string>

class TemporaryFolderTest : public testing::Test {
  protected:
    void SetUp() override {
        char folder[] = "/tmp/tilewall-test.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        dir = folder;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // How many entries the folder holds (hidden ones too).
    int Entries() const {
        const std::filesystem::directory_iterator entries(dir);
        return static_cast<int>(std::distance(begin(entries), end(entries)));
    }
    std::string dir;
};
