// The level file reader: scenes, entities with their attributes and children, components
// through the factory, and what bad input does.
#include <gtest/gtest.h>

#include <stdexcept>

#include "Core/Log.h"
#include "Graphics/RenderEngine.h"
#include "Scene/Factory.h"
#include "Scene/SceneManager.h"
#include "Scene/Serialiser.h"
#include "Scene/Transform.h"
#include "SceneProbes.h"
#include "Support/Engine/ConsoleReader.h"
#include "Support/Engine/WorkFolder.h"
#include "Support/TempFolder.h"

using SceneProbes::Probe;
using VeltraObject::Entity;
using VeltraObject::Factory;
using VeltraObject::Handle;
using VeltraObject::Serialiser;
using VeltraScene::Scene;

namespace {

class LevelReader : public ::testing::Test {
protected:
    // The levels below name a "Probe" component, whose pool has to exist before any of them is
    // read.
    void SetUp() override { SceneProbes::RegisterProbes(); }

    // The body holds only the scene elements; WriteLevel puts the root around them. The result is
    // handed back instead of checked, because some tests are only after the side effects.
    tinyxml2::XMLError Read(const std::string& body) {
        VeltraTest::WriteLevel("level", body);
        return Serialiser::GetInstance()->DeserialiseEverything("ignored", "level.xml");
    }
    SceneManager* Manager() { return SceneManager::GetInstance(); }
    // at() throws on a bad index, so a scene or entity that was not made ends the test with an
    // exception instead of reading stray memory.
    Scene& SceneAt(size_t i) { return *Manager()->scenes.at(i).object; }
    // Looks in the pending list, since entities that have just been read are not yet in the
    // scene's entities list.
    Entity& EntityAt(size_t scene, size_t i) { return *SceneAt(scene).pending.at(i).object; }
};

} // namespace

TEST_F(LevelReader, EveryChildOfTheRootIsASceneAndTheFirstIsActive) {
    // The scene elements carry three different names on purpose of the rule: any child of the root
    // counts. Inside a scene only "Entity" counts, so "Other" leaves no trace between B and C.
    ASSERT_EQ(Read("<Scene Name=\"World\"><Entity Name=\"A\"/></Scene>"
                   "<Overlay><Entity Name=\"B\"/><Other/><Entity Name=\"C\"/></Overlay>"
                   "<Third/>"),
              tinyxml2::XML_SUCCESS);
    ASSERT_EQ(Manager()->scenes.size(), 3u);
    EXPECT_EQ(SceneAt(0).name, "World");
    // "Overlay" has no Name attribute, and its element name is not used in place of one.
    EXPECT_EQ(SceneAt(1).name, "Default Scene");
    EXPECT_TRUE(Manager()->activeScene == Manager()->scenes[0]);
    EXPECT_EQ(Manager()->scenes[1].index, 1);
    EXPECT_EQ(Manager()->scenes[1].generation, 1u);
    ASSERT_EQ(SceneAt(1).pending.size(), 2u);
    EXPECT_EQ(EntityAt(1, 0).name, "B");
    EXPECT_EQ(EntityAt(1, 1).name, "C");
    EXPECT_TRUE(SceneAt(1).entities.empty()); // new entities wait in the pending list
}

TEST_F(LevelReader, ReadsAnEntitysAttributesComponentsAndChildren) {
    ASSERT_EQ(Read(R"(<Scene>
        <Entity Name="Player" Tag="Hero" Layer="3" Status="true" ComponentCount="2">
            <Component Name="Transform"><localPosition_ x="1" y="2" z="3"/></Component>
            <Component Name="Probe"><label_ label_="brain"/></Component>
            <Entity Name="Hat" Status="1"><Component Name="Transform"/></Entity>
            <Entity Name="Shadow" Layer="0" Status="true"/>
        </Entity>
        <Entity Name="Loose"/>
    </Scene>)"),
              tinyxml2::XML_SUCCESS);
    Scene& scene = SceneAt(0);
    // The order is depth first: Player, Hat, Shadow, then Loose. The indices used below depend on
    // it.
    ASSERT_EQ(scene.pending.size(), 4u); // parents before their children, all in the one scene
    Entity& player = EntityAt(0, 0);
    Entity& hat = EntityAt(0, 1);
    Entity& shadow = EntityAt(0, 2);
    Entity& loose = EntityAt(0, 3);
    EXPECT_EQ(player.tag, "Hero");
    EXPECT_EQ(player.layer, 3);
    EXPECT_TRUE(player.active);
    // The count of 2 is used to reserve room. Only a lower bound is checked, since a vector may
    // reserve more than it is asked for.
    EXPECT_GE(player.components.capacity(), 2u);
    ASSERT_EQ(player.components.size(), 2u);
    // The child element named after the property supplies the value, here 1, 2, 3 from its x, y
    // and z attributes.
    EXPECT_EQ(player.GetTransform()->localPosition_, VeltraMath::Vector3(1, 2, 3));
    EXPECT_EQ(player.GetComponent<Probe>()->label_, "brain");
    EXPECT_TRUE(player.GetComponent<Probe>()->active);
    ASSERT_EQ(player.children.size(), 2u);
    EXPECT_EQ(player.children[0].object, &hat);
    EXPECT_EQ(player.children[1].object, &shadow);
    // The link runs both ways: the parent lists the child, and the child holds the parent's
    // handle, equal to the one in the pending list.
    EXPECT_TRUE(hat.parent == scene.pending[0]);
    EXPECT_EQ(shadow.layer, 1); // "0" keeps the default
    EXPECT_TRUE(shadow.components.empty());
    EXPECT_EQ(loose.tag, "Default");
    EXPECT_FALSE(loose.active); // no "Status": inactive
    EXPECT_TRUE(loose.parent.IsNull());
}

// An inactive entity takes its subtree with it, but every Transform keeps its own flag, so
// activating the entity later brings all of it back.
TEST_F(LevelReader, AnInactiveEntityDeactivatesItsSubtreeAndActivationRestoresIt) {
    ASSERT_EQ(Read(R"(<Scene>
        <Entity Name="Door" Status="false">
            <Component Name="Transform"/>
            <Component Name="Probe"/>
            <Entity Name="Handle" Status="true"><Component Name="Transform"/><Component Name="Probe"/></Entity>
        </Entity>
    </Scene>)"),
              tinyxml2::XML_SUCCESS);
    Entity& door = EntityAt(0, 0);
    Entity& knob = EntityAt(0, 1);
    EXPECT_FALSE(door.active);
    // The child's own Status is "true", yet the inactive parent wins.
    EXPECT_FALSE(knob.active);
    EXPECT_FALSE(door.GetComponent<Probe>()->active);
    EXPECT_FALSE(knob.GetComponent<Probe>()->active);
    EXPECT_TRUE(door.GetTransform()->active);
    // Called on the door alone; the loop below then expects the components of the child to be
    // active as well.
    door.ActivateEntity();
    for (Entity* e : {&door, &knob})
        for (auto* c : e->components) EXPECT_TRUE(c->active) << e->name << " " << c->typeName;
}

TEST_F(LevelReader, BloomFollowsTheLastSceneThatCarriesIt) {
    // The render engine's global switch; a scene without the attribute leaves it as it is, an
    // unreadable value turns it off.
    const struct {
        // The body handed to Read, followed by the value of the switch before the read and the
        // value expected after it.
        const char* scenes;
        bool before, after;
    } cases[] = {
        {"<A Bloom=\"true\"/><B/>", false, true},
        {"<A/>", false, false},
        {"<A/>", true, true},
        {"<A Bloom=\"true\"/><C Bloom=\"false\"/>", true, false},
        {"<D Bloom=\"maybe\"/>", true, false},
        {"<C Bloom=\"false\"/><E Bloom=\"1\"/>", false, true},
    };
    RenderEngine* engine = RenderEngine::GetInstance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenes);
        // The switch is global and would carry over from the case before, so each case sets its
        // own starting value. In the fourth, it starts on, A keeps it on and C turns it off; in
        // the last, C leaves it off and E turns it on with "1".
        engine->bloom = c.before;
        Read(c.scenes);
        EXPECT_EQ(engine->bloom, c.after);
    }
}

TEST_F(LevelReader, AnUnknownComponentTypeIsReportedAndTheLevelGoesOn) {
    // Called directly, the factory throws for an unknown type. Through the reader the same name
    // costs one console line, and the components and entities after it still load.
    ASSERT_EQ(Read(R"(<Scene>
        <Entity Name="Lamp">
            <Component Name="Light"/>
            <Component/>
            <Component Name="Probe"><label_ label_="after"/></Component>
        </Entity>
        <Entity Name="Next"/>
    </Scene>)"),
              tinyxml2::XML_SUCCESS);
    ASSERT_EQ(SceneAt(0).pending.size(), 2u);
    Entity& lamp = EntityAt(0, 0);
    // Only the probe is left: neither of the two skipped elements leaves an empty place in the
    // list.
    ASSERT_EQ(lamp.components.size(), 1u);
    EXPECT_EQ(lamp.GetComponent<Probe>()->label_, "after");
    const std::vector<std::string> lines = VeltraTest::ConsoleLines();
    ASSERT_EQ(lines.size(), 2u);
    // The reports follow the order of the elements and name both the entity and the file, so the
    // faulty element can be found.
    EXPECT_EQ(lines[0], "Entity \"Lamp\" in \"level.xml\": unknown component type \"Light\"; skipped.");
    EXPECT_EQ(lines[1], "Entity \"Lamp\" in \"level.xml\": a \"Component\" element without a \"Name\"; skipped.");
}

TEST_F(LevelReader, AnUnusableComponentCountIsReportedAndIgnored) {
    struct Case {
        const char* value;
        bool reported;
    };
    // The accepted range includes both ends, so 0 and 1024 pass quietly. The others fail in
    // different ways: below zero, too large for a 32-bit integer, a plain number above the limit,
    // and no number at all.
    const Case cases[] = {{"-3", true}, {"99999999999", true}, {"2000", true}, {"lots", true}, {"0", false},
                          {"1024", false}};
    for (const Case& c : cases) {
        // Cleared for each case, so that the line count below belongs to this value alone.
        VeltraTest::ClearConsole();
        Read(std::string("<Scene><Entity Name=\"E\" ComponentCount=\"") + c.value +
             "\"><Component Name=\"Probe\"/></Entity></Scene>");
        // Takes the last scene and its last entity, which belong to the latest Read even if scenes
        // from earlier rounds are still there.
        Entity& e = *Manager()->scenes.back().object->pending.back().object;
        EXPECT_EQ(e.components.size(), 1u) << c.value;
        // This holds for the accepted "1024" too: a count within the range still does not make the
        // reader set aside that much room for one component.
        EXPECT_LT(e.components.capacity(), 1024u) << c.value;  // room for what is there, not for the count
        EXPECT_EQ(VeltraTest::ConsoleLines().size(), c.reported ? 1u : 0u) << c.value;
        if (c.reported) {
            EXPECT_EQ(VeltraTest::ConsoleLines()[0], std::string("Entity \"E\" in \"level.xml\": \"ComponentCount\" \"") +
                                                         c.value + "\" is not a count from 0 to 1024; ignored.");
        }
    }
}

TEST_F(LevelReader, AFileThatCannotBeReadMakesNoSceneAndSaysSo) {
    EXPECT_EQ(Serialiser::GetInstance()->DeserialiseEverything("", "missing.xml"), tinyxml2::XML_ERROR_FILE_NOT_FOUND);
    // The scene element is never closed, so this one fails in the XML parser, while the file
    // before it fails on opening.
    VeltraTest::WriteTextFile("broken.xml", "<Level><Scene></Level>");
    EXPECT_NE(Serialiser::GetInstance()->DeserialiseEverything("", "broken.xml"), tinyxml2::XML_SUCCESS);
    EXPECT_TRUE(Manager()->scenes.empty());
    const std::vector<std::string> lines = VeltraTest::ConsoleLines();
    ASSERT_EQ(lines.size(), 2u);
    // rfind with position 0 tests for a prefix. The text after the error name is left open, and
    // the second report is checked only for its file name.
    EXPECT_EQ(lines[0].rfind("Level file \"missing.xml\" could not be read (XML_ERROR_FILE_NOT_FOUND", 0), 0u) << lines[0];
    EXPECT_NE(lines[1].find("broken.xml"), std::string::npos);
}

TEST_F(LevelReader, ADocumentWithoutALevelRootIsAnAssertion) {
    // Well-formed XML whose root is "Levels" instead of "Level": parsing succeeds, and the failure
    // comes from looking for the root.
    VeltraTest::WriteTextFile("wrong.xml", "<?xml version=\"1.0\"?><Levels><Scene/></Levels>");
    try {
        Serialiser::GetInstance()->DeserialiseEverything("", "wrong.xml");
        // FAIL leaves the test at once, so the log is compared only when the exception was really
        // thrown.
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "\"Reading from an empty XML document!\"");
    }
    // The function takes two such strings, so this text goes into the expected signature twice.
    const std::string s =
        "const class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> > &";
    EXPECT_EQ(VeltraTest::ReadTextFile(Log::GetInstance()->Path()),
              "Expression \"Reading from an empty XML document!\" crashed in function \"enum tinyxml2::XMLError "
              "__thiscall VeltraObject::Serialiser::DeserialiseEverything(" +
                  s + "," + s + ")\" at line 1149 in file named \"Scene\\Serialiser\"\n");
}

TEST_F(LevelReader, ADeclarationAndCommentsBeforeTheRootAreFine) {
    // The declaration and the comment are nodes of the document too, so the root is its third node
    // and has to be looked up as an element by name.
    VeltraTest::WriteTextFile("commented.xml", "<?xml version=\"1.0\"?>\n<!-- a level -->\n<Level><S/></Level>\n");
    EXPECT_EQ(Serialiser::GetInstance()->DeserialiseEverything("", "commented.xml"), tinyxml2::XML_SUCCESS);
    EXPECT_EQ(Manager()->scenes.size(), 1u);
}
