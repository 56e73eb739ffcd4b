// Test entry: each test runs in a fresh temporary working folder with its own HOME.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Support/TempFolder.h"

namespace {
class FreshFolderListener : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { VeltraTest::EnterFreshTestFolder(); }
    void OnTestEnd(const testing::TestInfo&) override { VeltraTest::LeaveTestFolder(); }
};
}

int main(int argc, char** argv) {
    // llvmpipe starts a thread per core in every process; tests run many processes at once.
    setenv("LP_NUM_THREADS", "2", 0);
#ifdef VELTRA_SHADER_CACHE
    setenv("MESA_SHADER_CACHE_DIR", VELTRA_SHADER_CACHE, 0);
#endif
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new FreshFolderListener);
    return RUN_ALL_TESTS();
}
