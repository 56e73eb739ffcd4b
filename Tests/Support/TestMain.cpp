// Test entry: each test runs in a fresh temporary working folder with its own HOME.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "Support/TempFolder.h"

namespace {
// The test running now; empty between tests.
std::string g_running;
pid_t g_testProcess = 0;  // forked children (death tests, exit tests) are not the test itself

// The game's quit path calls exit(0) from inside a frame. A test that reaches it by accident
// would end its process with status 0 before gtest reports anything, and pass unseen.
void FailUnfinishedTest() {
    if (g_running.empty() || getpid() != g_testProcess || testing::internal::InDeathTestChild()) return;
    std::fprintf(stderr, "[  FAILED  ] %s: the process ended before the test finished\n", g_running.c_str());
    std::fflush(stderr);
    _exit(1);
}

class FreshFolderListener : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo& info) override {
        g_running = std::string(info.test_suite_name()) + "." + info.name();
        g_testProcess = getpid();
        VeltraTest::EnterFreshTestFolder();
    }
    void OnTestEnd(const testing::TestInfo&) override {
        VeltraTest::LeaveTestFolder();
        g_running.clear();
    }
};
}

#ifdef VELTRA_SANITIZE
// The sanitizer build's options, so that ctest, discovery and a test program run by hand all
// check the same way; the environment's *_OPTIONS still override them.
extern "C" const char* __asan_default_options() { return "detect_leaks=1"; }
extern "C" const char* __lsan_default_options() {
    return "suppressions=" VELTRA_SOURCE_DIR "/Tests/Sanitizers/lsan.supp:print_suppressions=0";
}
extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }
#endif

int main(int argc, char** argv) {
    // llvmpipe starts a thread per core in every process; tests run many processes at once.
    setenv("LP_NUM_THREADS", "2", 0);
#ifdef VELTRA_SHADER_CACHE
    setenv("MESA_SHADER_CACHE_DIR", VELTRA_SHADER_CACHE, 0);
#endif
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new FreshFolderListener);
    std::atexit(FailUnfinishedTest);
    return RUN_ALL_TESTS();
}
