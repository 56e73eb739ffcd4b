// The light component: defaults, its level element and the global ambient colour, equality,
// the scene's hand-off (position and direction from the entity, the 80-light cap, the inner
// angle narrowed to the outer one).
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <string>

#include "ComponentTestSupport.h"
#include "Components/LightComponent.h"
#include "Graphics/RenderEngine.h"
#include "Scene/SceneManager.h"
#include "Support/Engine/ConsoleReader.h"

using VeltraMath::Vector3;

namespace ComponentTest {
namespace {

class LightComponentTest : public ::testing::Test {
protected:
    void TearDown() override { VeltraTest::ReturnKeptEntities(); }
    // Attaches a light to the entity the way the level reader does. With no children given, the
    // element is empty and the light keeps its defaults.
    LightComponent* Light(Handle<Entity>& e, const std::string& children = "") {
        return ReadComponent<LightComponent>(e, "LightComponent", "<Component Name=\"LightComponent\">" + children + "</Component>");
    }
    // Hands the entity's light over through the scene manager's hook, the route under test. Each
    // accepted call appends one entry to the list returned by Lights.
    void Submit(Entity& e) { SceneManager::GetInstance()->hooks.submitLight(e); }
    // The list belongs to the engine singleton and is not emptied by Submit, so tests clear it
    // before they count or index entries.
    std::vector<LightData>& Lights() { return RenderEngine::GetInstance()->lights; }
};

// The tolerance is needed because a 90 degree rotation in float arithmetic can leave tiny
// remainders where the exact result is 0.
void ExpectVector(const Vector3& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-6f);
    EXPECT_NEAR(v.y, y, 1e-6f);
    EXPECT_NEAR(v.z, z, 1e-6f);
}

TEST_F(LightComponentTest, ANewLightHasTheDefaultsAndIsHandedOnWithTheEntitysRotatedZ) {
    Handle<Entity> e = MakeEntity();
    LightComponent* light = Light(e);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->light.type, 0);
    ExpectVector(light->light.direction, 0.0f, 0.0f, 1.0f);
    ExpectVector(light->light.diffuse, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(light->light.linear, 0.09f);
    EXPECT_EQ(light->light.quadratic, 0.032f);
    EXPECT_EQ(light->light.innerAngle, 12.5f);
    EXPECT_EQ(light->light.outerAngle, 45.0f);
    EXPECT_FALSE(light->light.castShadows);
    EXPECT_EQ(light->light.shadowSlot, -1);

    light->SetDirection(Vector3(1.0f, 0.0f, 0.0f)); // replaced at hand-off by the rotation
    e.object->GetTransform()->SetPositionV(Vector3(4.0f, 5.0f, 6.0f));
    e.object->GetTransform()->SetRotationDeg(0.0f, 90.0f, 0.0f);
    Lights().clear();
    Submit(*e.object);
    ASSERT_EQ(Lights().size(), 1u);
    ExpectVector(Lights()[0].position, 4.0f, 5.0f, 6.0f);
    ExpectVector(Lights()[0].direction, 1.0f, 0.0f, 0.0f); // +Z turned 90 degrees about Y
    ExpectVector(light->light.position, 4.0f, 5.0f, 6.0f);  // the component's Update(0)
    ExpectVector(light->light.direction, 1.0f, 0.0f, 0.0f);

    // A quarter turn about X takes +Z to -Y, which fixes the sense of rotation: the light now
    // points straight down.
    e.object->GetTransform()->SetRotationDeg(90.0f, 0.0f, 0.0f);
    Lights().clear();
    Submit(*e.object);
    ExpectVector(Lights()[0].direction, 0.0f, -1.0f, 0.0f);
}

TEST_F(LightComponentTest, ALightWithoutATransformKeepsItsStoredPositionAndDirection) {
    Factory* factory = Factory::GetInstance();
    // The entity is taken from the pool by hand because MakeEntity would add a Transform, and that
    // would replace the stored position and direction at hand-off.
    Handle<Entity> e = factory->entityPool.GrabEntity();
    e.object->active = true;
    LightComponent* light = Light(e, "<Position x=\"1\" y=\"2\" z=\"3\"/><Direction x=\"0\" y=\"-1\" z=\"0\"/>");
    ASSERT_NE(light, nullptr);
    Lights().clear();
    Submit(*e.object);
    ASSERT_EQ(Lights().size(), 1u);
    ExpectVector(Lights()[0].position, 1.0f, 2.0f, 3.0f);
    ExpectVector(Lights()[0].direction, 0.0f, -1.0f, 0.0f);
}

TEST_F(LightComponentTest, TheEightyFirstLightOfAFrameIsNotHandedOnAndOneLineSaysSo) {
    Handle<Entity> e = MakeEntity();
    Light(e);
    Lights().clear();
    VeltraTest::ClearConsole();
    // The same light is submitted 90 times. Repeats are not filtered out, so one entity is enough
    // to go ten past the cap of 80.
    for (int i = 0; i < 90; ++i) Submit(*e.object);
    EXPECT_EQ(Lights().size(), 80u);
    // Emptying the list stands for the start of a new frame: another 80 lights are accepted after
    // it.
    Lights().clear();
    for (int i = 0; i < 90; ++i) Submit(*e.object);
    EXPECT_EQ(Lights().size(), 80u);
    int lines = 0;
    for (const std::string& line : VeltraTest::ConsoleLines())
        if (line.find("80 lights") != std::string::npos) ++lines;
    // Twenty submissions were refused across the two rounds, yet the message appears once in
    // total, not once per light or per round.
    EXPECT_EQ(lines, 1);
}

TEST_F(LightComponentTest, AnInnerAngleWiderThanTheOuterIsNarrowedInTheHandedCopyOnly) {
    Handle<Entity> e = MakeEntity();
    LightComponent* light = Light(e, "<LightType type=\"2\"/>");
    // The setter stores 60 although the outer angle is still at its default of 45. The angles are
    // reconciled only at hand-off, where min(60, 30) gives 30, and the component keeps its 60.
    light->SetInnerAngle(60.0f);
    light->SetOuterAngle(30.0f);
    Lights().clear();
    Submit(*e.object);
    EXPECT_EQ(Lights()[0].innerAngle, 30.0f);
    EXPECT_EQ(Lights()[0].outerAngle, 30.0f);
    EXPECT_EQ(light->GetInnerAngle(), 60.0f);
    // 20 is already inside the outer angle of 30, so it is passed on unchanged.
    light->SetInnerAngle(20.0f);
    Lights().clear();
    Submit(*e.object);
    EXPECT_EQ(Lights()[0].innerAngle, 20.0f);
}

TEST_F(LightComponentTest, WritesItsChildrenInOrderAndReadsThemBack) {
    // The ambient colour is a global, not a field of the light, yet it is written into the light's
    // element. It is set here so that the expected text does not depend on what ran before.
    g_globalAmbientColour = Vector3(0.2f, 0.2f, 0.2f);
    Handle<Entity> e = MakeEntity();
    LightComponent* light = Light(e);
    light->SetType(2);
    light->SetColor(Vector3(1.0f, 0.5f, 0.25f));
    light->SetSpotfallof(0.75f);
    light->SetInnerAngle(30.0f);
    light->light.castShadows = true;
    light->light.shadowDepthBias = 0.125f;
    light->light.position = Vector3(0.0f, 0.0f, 0.0f);
    // The order of the children is part of the expected text. Values such as 0.090000004 are 0.09f
    // printed with eight significant digits.
    EXPECT_EQ(WriteComponent(*light),
              "<Component Name=\"LightComponent\"><GlobalAmbient r=\"0.2\" g=\"0.2\" b=\"0.2\"/><LightType type=\"2\"/>"
              "<Position x=\"0\" y=\"0\" z=\"0\"/><Direction x=\"0\" y=\"0\" z=\"1\"/><Ambient x=\"0\" y=\"0\" z=\"0\"/>"
              "<Diffuse x=\"1\" y=\"0.5\" z=\"0.25\"/><Specular x=\"1\" y=\"1\" z=\"1\"/><Constant value=\"1\"/>"
              "<Linear value=\"0.090000004\"/><Quadratic value=\"0.032000002\"/><spotFallOff value=\"0.75\"/>"
              "<innerAngle value=\"30\"/><outerAngle value=\"45\"/><CastShadows value=\"1\"/><Intensity value=\"1\"/>"
              "<ShadowDepthBias value=\"0.125\"/></Component>");
    Handle<Entity> f = MakeEntity("Copy");
    LightComponent* copy = ReadComponent<LightComponent>(f, "LightComponent", WriteComponent(*light));
    EXPECT_TRUE(copy->Equals(*light));
    // Equals skips the shadow bias, so its round trip has to be checked separately.
    EXPECT_EQ(copy->light.shadowDepthBias, 0.125f);
    EXPECT_EQ(copy->GetSpotfalloff(), 0.75f);
    copy->light.shadowDepthBias = 9.0f;
    copy->light.shadowSlot = 3;
    EXPECT_TRUE(copy->Equals(*light)) << "the bias and the shadow slot are not compared";
    copy->SetIntensity(2.0f);
    EXPECT_FALSE(copy->Equals(*light));
}

TEST_F(LightComponentTest, TheLastLightReadDecidesTheGlobalAmbientAndMissingValuesKeepTheirFields) {
    Handle<Entity> a = MakeEntity("A");
    Handle<Entity> b = MakeEntity("B");
    Light(a, "<GlobalAmbient r=\"0.1\" g=\"0.2\" b=\"0.3\"/>");
    // These children probe unreadable input. "0.5x" yields its leading number, 0.5, while "yes" is
    // no number and leaves the flag at false. A Constant without its attribute keeps the default
    // of 1, but a LightType without one is set to 0.
    LightComponent* second = Light(b, "<GlobalAmbient r=\"0.4\" g=\"0.5\" b=\"0.6\"/><LightType/><Constant/>"
                                      "<Linear value=\"0.5x\"/><CastShadows value=\"yes\"/>");
    // Both lights wrote the same global, and b was read after a, so b's colour stands.
    ExpectVector(g_globalAmbientColour, 0.4f, 0.5f, 0.6f);
    EXPECT_EQ(second->light.type, 0) << "a LightType without its attribute gives 0";
    EXPECT_EQ(second->light.constant, 1.0f);
    EXPECT_EQ(second->light.linear, 0.5f);
    EXPECT_FALSE(second->light.castShadows);
    SetGlobalAmbient(Vector3(1.0f, 1.0f, 1.0f));
    ExpectVector(g_globalAmbientColour, 1.0f, 1.0f, 1.0f);
    // The global outlives this test, so it is set to 0.2 again for whatever runs next.
    g_globalAmbientColour = Vector3(0.2f, 0.2f, 0.2f);
}

} // namespace
} // namespace ComponentTest
