/*
 * Pins the numeric values of the sound API's result codes, mode bits and version, and checks the
 * two lookups that turn a code into its name and its description. The tests need no sound system:
 * they compare constants and call free functions. Codes 1 to 81 must each have a distinct name,
 * and values outside 0 to 81 get a fixed fallback text.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Platform/Sound/Fmod.h"
#include "Platform/Sound/SoundOutput.h"

namespace {

TEST(SoundResultCodes, NamedCodesKeepTheirValuesNamesAndMeaning) {
    struct Case {
        FMOD_RESULT result;
        int value;
        const char* name;
    };
    const Case cases[] = {
        {FMOD_OK, 0, "FMOD_OK"},
        {FMOD_ERR_FILE_BAD, 13, "FMOD_ERR_FILE_BAD"},
        {FMOD_ERR_FILE_NOTFOUND, 18, "FMOD_ERR_FILE_NOTFOUND"},
        {FMOD_ERR_FORMAT, 19, "FMOD_ERR_FORMAT"},
        {FMOD_ERR_INVALID_HANDLE, 30, "FMOD_ERR_INVALID_HANDLE"},
        {FMOD_ERR_TOOMANYSAMPLES, 81, "FMOD_ERR_TOOMANYSAMPLES"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<int>(c.result), c.value) << c.name;
        EXPECT_STREQ(VeltraSound::ResultName(c.result), c.name);
    }
    EXPECT_STREQ(FMOD_ErrorString(FMOD_OK), "No errors.");
    // Only a part of the description is compared, so the rest of the wording can change freely.
    EXPECT_NE(std::string(FMOD_ErrorString(FMOD_ERR_FILE_BAD)).find("no sound was created"), std::string::npos);
}

TEST(SoundResultCodes, EveryFailureCodeHasItsOwnNameAndADescription) {
    std::set<std::string> names;
    for (int code = 1; code <= 81; ++code) {
        const auto result = static_cast<FMOD_RESULT>(code);
        const std::string name = VeltraSound::ResultName(result);
        // Searching backwards from position 0 can match only there, which makes this a prefix
        // test.
        EXPECT_EQ(name.rfind("FMOD_ERR_", 0), 0u) << code;
        // The insertion reports false when the name is already in the set, so two codes sharing a
        // name fail here.
        EXPECT_TRUE(names.insert(name).second) << "duplicate " << name;
        EXPECT_GT(std::string(FMOD_ErrorString(result)).size(), 5u) << name;
    }
    // Covers the nearest value on each side of the valid range and one far beyond it.
    for (int code : {-1, 82, 1000}) {
        EXPECT_STREQ(VeltraSound::ResultName(static_cast<FMOD_RESULT>(code)), "FMOD_RESULT_UNKNOWN");
        EXPECT_STREQ(FMOD_ErrorString(static_cast<FMOD_RESULT>(code)), "Unknown result code.");
    }
}

TEST(SoundResultCodes, ModeBitsAndVersionKeepTheirValues) {
    EXPECT_EQ(FMOD_LOOP_OFF, 0x1u);
    EXPECT_EQ(FMOD_LOOP_NORMAL, 0x2u);
    EXPECT_EQ(FMOD_2D, 0x8u);
    EXPECT_EQ(FMOD_3D, 0x10u);
    EXPECT_EQ(FMOD_CREATESTREAM, 0x80u);
    EXPECT_EQ(FMOD_CREATECOMPRESSEDSAMPLE, 0x200u);
    EXPECT_EQ(FMOD_3D_WORLDRELATIVE, 0x80000u);
    EXPECT_EQ(FMOD_3D_LINEARROLLOFF, 0x200000u);
    EXPECT_EQ(FMOD_DEFAULT, 0x0u);
    EXPECT_EQ(FMOD_STUDIO_INIT_LIVEUPDATE, 0x1u);
    EXPECT_EQ(FMOD_INIT_PROFILE_ENABLE, 0x10000u);
    EXPECT_EQ(FMOD_VERSION, 0x10908u);
}

} // namespace
