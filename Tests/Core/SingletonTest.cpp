// Singletons: made once on first use in zero-filled storage, destroyed at exit in reverse order.
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "Core/Singleton.h"
#include "Support/TempFolder.h"

namespace {
// Drives the singleton macro with small classes whose constructors and destructors append to a
// shared trace, so that one string shows both which objects were made and in what order they went.
// Destruction at exit is watched in a forked child, which writes its trace to a file for the
// parent to read. The tests compare the whole trace and never clear it, so each must start with an
// empty trace and no singletons made.
std::string g_trace;
FILE* g_traceFile = nullptr;

// Each entry is flushed at once, so the file is complete up to the last destructor that ran,
// however the process ends.
void Trace(const char* what) {
    g_trace += what;
    if (g_traceFile) {
        std::fputs(what, g_traceFile);
        std::fflush(g_traceFile);
    }
}

class First {
    VELTRA_SINGLETON(First)
    First() { Trace("+First "); }
    ~First() { Trace("-First "); }
};

// Its constructor reaches another singleton, which is therefore made (and registered) first.
class Third;
class Second {
    VELTRA_SINGLETON(Second)
public:
    int untouched;       // never set by the constructor: zero-filled storage
private:
    Second() { Trace("+Second "); }
    ~Second() { Trace("-Second "); }
};

class Third {
    VELTRA_SINGLETON(Third)
    Third() {
        // Second finishes construction inside this call, so the trace reads "+Second +Third " and
        // the reverse order destroys Third while Second still exists.
        Second::GetInstance();
        Trace("+Third ");
    }
    ~Third() { Trace("-Third "); }
};

int g_failuresLeft = 1;
class Flaky {
    VELTRA_SINGLETON(Flaky)
    Flaky() {
        // The count starts at 1: the first call sees 1 and throws, leaving 0, and the second sees
        // 0 and goes on.
        if (g_failuresLeft-- > 0) throw std::runtime_error("not yet");
        Trace("+Flaky ");
    }
    ~Flaky() { Trace("-Flaky "); }
};
}

TEST(Singleton, MadeOnceOnFirstUseInZeroFilledStorage) {
    Second* a = Second::GetInstance();
    EXPECT_EQ(a, Second::GetInstance());
    EXPECT_EQ(a->untouched, 0);
    EXPECT_EQ(g_trace, "+Second ");
}

TEST(Singleton, ThrowingConstructorLeavesItUnmadeAndTheNextCallRetries) {
    EXPECT_THROW(Flaky::GetInstance(), std::runtime_error);
    EXPECT_FALSE(Veltra::Singleton<Flaky>::Exists());
    EXPECT_NE(Flaky::GetInstance(), nullptr);
    EXPECT_EQ(g_trace, "+Flaky ");
}

TEST(Singleton, ExitDestroysInReverseOrderOfCreation) {
    const std::string tracePath = VeltraTest::WorkDir() + "/trace.txt";
    // Exit handlers can run just once per process, so a child takes the exit and the test runner
    // survives to check it.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        g_traceFile = std::fopen(tracePath.c_str(), "w");
        First::GetInstance();
        Third::GetInstance();   // makes Second inside its constructor
        std::exit(0);           // the path the game's quit takes
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal has no exit status, so this must hold before the status is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(VeltraTest::ReadTextFile(tracePath), "+First +Second +Third -Third -Second -First ");
}

TEST(Singleton, TestResetDestroysAllInReverseAndAllowsFreshOnes) {
    First::GetInstance();
    Second::GetInstance();
    Veltra::DestroyAllSingletonsForTests();
    EXPECT_EQ(g_trace, "+First +Second -Second -First ");
    EXPECT_FALSE(Veltra::Singleton<First>::Exists());
    // The reset must also clear the made state, or this call would hand back a destroyed object.
    First::GetInstance();
    EXPECT_EQ(g_trace, "+First +Second -Second -First +First ");
}
