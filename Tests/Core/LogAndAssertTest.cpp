// Assertion reports reach the engine log byte for byte; the exception carries the quoted text.
#include <gtest/gtest.h>

#include <stdexcept>

#include "Core/Assert.h"
#include "Core/Log.h"
#include "Core/UserFolder.h"
#include "VeltraMath.h"
#include "Support/TempFolder.h"

using VeltraTest::ReadTextFile;

namespace {
// Checks what a failed assertion leaves behind: a report in the log file and a std::runtime_error
// for the caller. The report functions are called directly with fixed text, or reached by
// inverting a singular matrix, and the file is then read back through the path that the Log
// singleton gives. The whole-file comparisons need each test to start with an empty log.
const char* kHandleSig =
    "class VeltraObject::Entity &__thiscall VeltraObject::Handle<class VeltraObject::Entity>::Get<class "
    "VeltraObject::Entity>(void)";
}

TEST(Assert, ReportWithoutCommentIsOneLineAndTheExceptionCarriesTheQuotedMessage) {
    try {
        Veltra::AssertFailed("\"No object stored within Handle!\"", kHandleSig, 37, "Scene\\Handle");
        // FAIL returns from the test, so the log is compared below only once an exception has been
        // caught.
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "\"No object stored within Handle!\"");
    }
    // Here the expression brings its own quotes and the report adds none around it.
    const std::string expected = std::string("Expression \"No object stored within Handle!\" crashed in function \"") +
                                 kHandleSig + "\" at line 37 in file named \"Scene\\Handle\"\n";
    EXPECT_EQ(ReadTextFile(Log::GetInstance()->Path()), expected);
}

TEST(Assert, ReportWithCommentHasTwoLinesAndTheExceptionCarriesTheComment) {
    const char* sig = "class VeltraMath::Matrix4x4 __cdecl VeltraMath::Matrix4x4::VMMatrixInverse(const class "
                      "VeltraMath::Matrix4x4 &)";
    try {
        Veltra::AssertFailedWithComment("!VMEqualsf(determinant, 0.0f)", sig, 240, "..\\Dependencies\\Math\\Include\\Matrix4x4",
                                        "\"Division by zero!\"");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "\"Division by zero!\"");
    }
    // In the form with a comment the expression arrives bare and the report puts the quotes around
    // it, while the comment is printed with the quotes it came with.
    const std::string expected = std::string("Expression \"!VMEqualsf(determinant, 0.0f)\" crashed in function \"") + sig +
                                 "\" at line 240 in file named \"..\\Dependencies\\Math\\Include\\Matrix4x4\"\n"
                                 "Comments: \"Division by zero!\"\n";
    EXPECT_EQ(ReadTextFile(Log::GetInstance()->Path()), expected);
}

TEST(Log, WritesLinesToLogTxtInThePerUserFolder) {
    Log::GetInstance()->WriteLine("first");
    Log::GetInstance()->WriteLine("second");
    EXPECT_EQ(Log::GetInstance()->Path(), VeltraTest::HomeDir() + "/Documents/Veltra/log.txt");
    EXPECT_EQ(ReadTextFile(Log::GetInstance()->Path()), "first\nsecond\n");
}

TEST(Log, UnwritableFolderLeavesTheLogUnattachedAndSilent) {
    // A file where the per-user folder should be: the folder cannot be made.
    VeltraTest::WriteTextFile(VeltraTest::HomeDir() + "/Documents/Veltra", "not a folder");
    // The line is dropped without an exception, and the path below stays empty because no file was
    // opened.
    Log::GetInstance()->WriteLine("lost");
    EXPECT_TRUE(Log::GetInstance()->Path().empty());
    // The throw does not depend on the log: a failed assertion still stops its caller when the
    // report cannot be written.
    EXPECT_THROW(Veltra::AssertFailed("\"x\"", "void f(void)", 1, "f"), std::runtime_error);
}

TEST(Assert, SingularMatrixInverseGoesThroughTheEngineReport) {
    // The test needs a default-constructed matrix to have a determinant that VMEqualsf takes as
    // zero.
    VeltraMath::Matrix4x4 zero;
    try {
        VeltraMath::Matrix4x4::VMMatrixInverse(zero);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "\"Division by zero!\"");
    }
    const std::string log = ReadTextFile(Log::GetInstance()->Path());
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test and later log text would not fail it.
    EXPECT_EQ(log.rfind("Expression \"!VMEqualsf(determinant, 0.0f)\" crashed in function \"class VeltraMath::Matrix4x4 "
                        "__cdecl VeltraMath::Matrix4x4::VMMatrixInverse(const class VeltraMath::Matrix4x4 &)\" at line "
                        "240 in file named \"..\\Dependencies\\Math\\Include\\Matrix4x4\"\nComments: \"Division by zero!\"\n",
                        0),
              0u);
}
