// The audio source's level element and its equality.
#include <tinyxml2.h>

#include <chrono>
#include <string>

#include "AudioTestSupport.h"
#include "Scene/Factory.h"

namespace AudioTest {
namespace {

using VeltraComponent::AudioPair;

// Write and Read carry a source to XML text and back, so that tests can compare exact text or feed
// in hand-written elements.
class ElementTest : public AudioSourceTest {
protected:
    std::string Write(AudioSource* source) {
        tinyxml2::XMLDocument document;
        tinyxml2::XMLElement* root = document.NewElement("Entity");
        document.InsertEndChild(root);
        source->Serialise(document, root);
        // No file and compact mode: the text is collected in memory without line breaks or
        // indentation, which the exact comparisons rely on.
        tinyxml2::XMLPrinter printer(nullptr, true);
        // Prints only the child that Serialise added, so the surrounding Entity element stays out
        // of the text.
        root->FirstChildElement()->Accept(&printer);
        return printer.CStr();
    }
    AudioSource* Read(const std::string& xml) {
        // A new entity for each read, so that no pairs from an earlier case can mix with the ones
        // being read.
        AudioSource* source = SourceOf(MakeEntity("Read"));
        document_.Clear();
        EXPECT_EQ(document_.Parse(xml.c_str()), tinyxml2::XML_SUCCESS) << xml;
        // The root itself is handed over as the component element. Its name plays no part in these
        // reads, which is why the cases can use a bare "C".
        source->Deserialise(document_.RootElement());
        return source;
    }
    tinyxml2::XMLDocument document_;
};

TEST_F(ElementTest, WritesOnePairElementPerTagInTagOrderThenTheCount) {
    AudioSource* source = SourceOf(MakeEntity());
    // Added first but written second: the index in the element name follows the tag order, so
    // "music" becomes AudioPair0 and "step" AudioPair1.
    AddPair(source, "step", "footstep", false, true, 0.5f);
    AddPair(source, "music", "theme", true, false, 1.25f);
    source->pairs["music"].stream = true;
    EXPECT_EQ(Write(source),
              "<Component Name=\"AudioSource\">"
              "<AudioPair0 AudioTag=\"music\" AudioClipName=\"theme\" Loop=\"1\" Stream=\"1\" ThreeD=\"0\" Volume=\"1.25\"/>"
              "<AudioPair1 AudioTag=\"step\" AudioClipName=\"footstep\" Loop=\"0\" Stream=\"0\" ThreeD=\"1\" Volume=\"0.5\"/>"
              "<MapCount val=\"2\"/></Component>");
    // A source without pairs still writes its count, as 0.
    EXPECT_EQ(Write(SourceOf(MakeEntity("Empty"))), "<Component Name=\"AudioSource\"><MapCount val=\"0\"/></Component>");
}

TEST_F(ElementTest, ReadsBackWhatItWrote) {
    AudioSource* source = SourceOf(MakeEntity());
    AddPair(source, "step", "footstep", false, true, 0.5f);
    AddPair(source, "music", "theme", true, false, 1.25f);
    AudioSource* copy = Read(Write(source));
    ASSERT_EQ(copy->pairs.size(), 2u);
    EXPECT_TRUE(copy->Equals(*source));
    // Checked separately because Equals ignores volumes. Both values are exact in binary, so the
    // text round trip can be compared without a tolerance.
    EXPECT_EQ(copy->pairs["music"].volume, 1.25f);
    EXPECT_EQ(copy->pairs["step"].volume, 0.5f);
}

TEST_F(ElementTest, ReadingTakesThePairsTheCountNamesAndWhateverAttributesArePresent) {
    struct Case {
        const char* name;
        const char* xml;
        std::vector<AudioPair> expected;
    };
    auto pair = [](const char* tag, const char* clip, bool loop, bool stream, bool threeD, float volume) {
        AudioPair p;
        p.tag = tag;
        p.clipName = clip;
        p.loop = loop;
        p.stream = stream;
        p.threeD = threeD;
        p.volume = volume;
        return p;
    };
    // A pair is taken when its name is "AudioPair" plus a plainly written index below the count.
    // With a count of 5, AudioPair3 and AudioPair0 are read and AudioPair9 is not. With a count of
    // 3, "01" and "-0" would be in range as numbers, so it is their spelling that rules them out.
    // Missing attributes leave false, an empty clip name and volume 1.
    const Case cases[] = {
        {"only the second of two", R"(<C><AudioPair1 AudioTag="b" AudioClipName="y"/><MapCount val="2"/></C>)",
         {pair("b", "y", false, false, false, 1.0f)}},
        {"no stream attribute: not streamed", R"(<C><AudioPair0 AudioTag="a" AudioClipName="x" Loop="1" ThreeD="true" Volume="0.3"/><MapCount val="1"/></C>)",
         {pair("a", "x", true, false, true, 0.3f)}},
        {"pairs beyond the count", R"(<C><AudioPair0 AudioTag="a"/><AudioPair1 AudioTag="b"/><MapCount val="1"/></C>)",
         {pair("a", "", false, false, false, 1.0f)}},
        {"a repeated tag keeps its first pair", R"(<C><AudioPair0 AudioTag="a" AudioClipName="x"/><AudioPair1 AudioTag="a" AudioClipName="y"/><MapCount val="2"/></C>)",
         {pair("a", "x", false, false, false, 1.0f)}},
        {"no count", R"(<C><AudioPair0 AudioTag="a"/></C>)", {}},
        {"a count without its value", R"(<C><AudioPair0 AudioTag="a"/><MapCount/></C>)", {}},
        {"a negative count", R"(<C><AudioPair0 AudioTag="a"/><MapCount val="-3"/></C>)", {}},
        {"a bad volume keeps 1", R"(<C><AudioPair0 AudioTag="a" Volume="loud"/><MapCount val="1"/></C>)",
         {pair("a", "", false, false, false, 1.0f)}},
        {"a count beyond the pairs present", R"(<C><AudioPair3 AudioTag="d"/><AudioPair0 AudioTag="a"/><AudioPair9 AudioTag="j"/><MapCount val="5"/></C>)",
         {pair("a", "", false, false, false, 1.0f), pair("d", "", false, false, false, 1.0f)}},
        {"names that are not plain indices", R"(<C><AudioPair01 AudioTag="z"/><AudioPair-0 AudioTag="m"/><AudioPair AudioTag="n"/><AudioPair1 AudioTag="b"/><MapCount val="3"/></C>)",
         {pair("b", "", false, false, false, 1.0f)}},
        {"the largest count", R"(<C><AudioPair1 AudioTag="b"/><AudioPair0 AudioTag="a"/><MapCount val="2147483647"/></C>)",
         {pair("a", "", false, false, false, 1.0f), pair("b", "", false, false, false, 1.0f)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioSource* source = Read(c.xml);
        // Tags are unique keys, so equal sizes together with every expected tag being found also
        // prove that there are no extra pairs.
        ASSERT_EQ(source->pairs.size(), c.expected.size());
        for (const AudioPair& want : c.expected) {
            ASSERT_EQ(source->pairs.count(want.tag), 1u);
            const AudioPair& got = source->pairs[want.tag];
            EXPECT_TRUE(got == want);
            // Compared on its own, so that the check does not depend on whether the pair's
            // equality looks at the volume.
            EXPECT_EQ(got.volume, want.volume);
            // Reading a pair must not start playback, so no channel is set.
            EXPECT_EQ(got.channel, nullptr);
        }
    }
}

// The count comes from the file: the read costs what the pairs present cost, not what the
// count claims (a loop over 2^31 indices froze the level load for minutes).
TEST_F(ElementTest, AHugeCountCostsOnlyThePairsPresent) {
    std::string xml = "<C>";
    // The indices run from 0 to 63000 in steps of 1000, all below the count, so each of the 64
    // pairs must be found despite the gaps.
    for (int i = 0; i < 64; ++i)
        xml += "<AudioPair" + std::to_string(i * 1000) + " AudioTag=\"t" + std::to_string(i) + "\"/>";
    xml += "<MapCount val=\"2147483647\"/></C>";
    // The clock starts after the text is built, so the time covers making the entity, parsing and
    // reading.
    const auto start = std::chrono::steady_clock::now();
    AudioSource* source = Read(xml);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(source->pairs.size(), 64u);
    EXPECT_LT(elapsed, std::chrono::seconds(1));
}

TEST_F(ElementTest, EqualityComparesThePairsButNotTheirVolumes) {
    AudioSource* a = SourceOf(MakeEntity("A"));
    AudioSource* b = SourceOf(MakeEntity("B"));
    EXPECT_TRUE(a->Equals(*b));
    AddPair(a, "t", "clip", true, false, 0.5f);
    EXPECT_FALSE(a->Equals(*b));
    // Differs from the first source's pair only in volume, 0.9 against 0.5, and still counts as
    // equal.
    AddPair(b, "t", "clip", true, false, 0.9f);
    EXPECT_TRUE(a->Equals(*b));
    b->pairs["t"].loop = false;
    EXPECT_FALSE(a->Equals(*b));
    // Puts the pairs back to equal, so that the next inequality can come only from the channel.
    b->pairs["t"].loop = true;
    // The pair holds just the clip's name until now; the clip has to be in the cache before
    // PlayClip can start it and set a channel.
    LoadClip("clip", 4800, 0.5f);
    a->PlayClip("t"); // the channel pointer takes part
    EXPECT_FALSE(a->Equals(*b));
    // Another component type is never equal.
    EXPECT_FALSE(a->Equals(*TransformOf(MakeEntity("C"))));
}

} // namespace
} // namespace AudioTest
