// The mesh renderers' state without drawing: construction, the world matrix from the owner's
// Transform, world bounds and the shadow flag, and the view position.
#include <gtest/gtest.h>

#include <memory>

#include "Graphics/BaseMesh.h"
#include "Graphics/SkeletalMeshRenderer.h"
#include "Graphics/StaticMeshRenderer.h"
#include "Scene/Entity.h"
#include "Scene/Factory.h"
#include "Scene/Transform.h"

using VeltraMath::Matrix4x4;
using VeltraMath::Vector3;
using VeltraObject::Entity;
using VeltraObject::Handle;
using VeltraPhysics::AABB;

namespace {

// Takes the entity from the pool of the shared factory instance. When withTransform is false no
// Transform is added and the position argument is not used.
Handle<Entity> EntityAt(const Vector3& position, bool withTransform = true) {
    VeltraObject::Factory* factory = VeltraObject::Factory::GetInstance();
    Handle<Entity> e = factory->entityPool.GrabEntity();
    e.object->active = true;
    if (withTransform) {
        factory->AddComponentToEntity(e, "Transform");
        e.object->GetTransform()->SetPositionV(position);
    }
    return e;
}

void ExpectNear(const Vector3& actual, const Vector3& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

} // namespace

TEST(MeshRenderers, ConstructionGivesKindFlagsAndIdentity) {
    StaticMeshRenderer s;
    SkeletalMeshRenderer k;
    EXPECT_EQ(s.kind, FeatureRenderer::kStaticMesh);
    EXPECT_EQ(k.kind, FeatureRenderer::kSkeletalMesh);
    // Both flag bits are set at the start: bit 0 is the shadow bit and the other is kDrawable, so
    // a new renderer is drawable and casts shadows.
    EXPECT_EQ(s.flags, 3);
    EXPECT_EQ(k.flags, 3);
    EXPECT_EQ(s.model, Matrix4x4::Identity());
    EXPECT_EQ(k.model, Matrix4x4::Identity());
    EXPECT_EQ(s.part, nullptr);
    EXPECT_EQ(k.part, nullptr);
    EXPECT_TRUE(k.boneMatrices.empty());
    EXPECT_EQ(s.material, nullptr);
}

TEST(MeshRenderers, UpdateTakesTheOwnersWorldMatrix) {
    MeshPart part;
    const Handle<Entity> owner = EntityAt({3, -2, 5});
    // Held by value, so it still has the position (3, -2, 5) to compare with after the Transform
    // moves further down.
    const Matrix4x4 world = owner.object->GetTransform()->GetWorldMatrix();

    StaticMeshRenderer s;
    s.SetOwner(owner);
    s.Update();
    EXPECT_EQ(s.model, world);

    SkeletalMeshRenderer k;
    k.SetOwner(owner);
    k.Update();
    EXPECT_EQ(k.model, Matrix4x4::Identity()) << "a skeletal renderer without a part does nothing";
    // The part holds no geometry. That it is set at all is enough for Update to copy the matrix.
    k.part = &part;
    k.Update();
    EXPECT_EQ(k.model, world);

    // The Transform moves: the next update follows it.
    owner.object->GetTransform()->SetPositionV({-1, 0, 0});
    s.Update();
    // Element 12 holds the x translation, since the matrix is stored column by column. Only x is
    // compared here.
    EXPECT_EQ(s.model[12], -1.0f);
}

TEST(MeshRenderers, UpdateKeepsTheMatrixWithoutATransformOrOwner) {
    // Differs from the identity a renderer is constructed with, so an Update that reset the matrix
    // would show up as well as one that overwrote it.
    const Matrix4x4 kept = Matrix4x4::Translation(7, 8, 9);
    StaticMeshRenderer noOwner;
    noOwner.model = kept;
    noOwner.Update();
    EXPECT_EQ(noOwner.model, kept);

    StaticMeshRenderer bare;
    bare.model = kept;
    // This owner exists but has no Transform, a different path from the renderer above, which has
    // no owner at all.
    bare.SetOwner(EntityAt({}, false));
    bare.Update();
    EXPECT_EQ(bare.model, kept);
}

TEST(MeshRenderers, ComponentStateGivesWorldBoundsAndTheShadowBit) {
    const AABB box({1, 0, 0}, {1, 2, 3});
    StaticMeshRenderer s;
    SkeletalMeshRenderer k;
    // Flags and bounds are read through the base pointer, while model and ApplyComponentState are
    // reached through the concrete object that the skeletal flag selects.
    for (FeatureRenderer* r : {static_cast<FeatureRenderer*>(&s), static_cast<FeatureRenderer*>(&k)}) {
        const bool skeletal = r == &k;
        auto apply = [&](bool cast) {
            if (skeletal) k.ApplyComponentState(box, cast);
            else s.ApplyComponentState(box, cast);
        };
        (skeletal ? k.model : s.model) = Matrix4x4::Translation(10, 0, 0) * Matrix4x4::Scale(2, 2, 2);
        apply(false);
        EXPECT_EQ(r->flags, FeatureRenderer::kDrawable) << "cast-shadows off clears bit 0 only";
        // The box is scaled first and then moved: centre x is 1 * 2 + 10 = 12. The half extents
        // (1, 2, 3) only double to (2, 4, 6), because translation does not affect a size.
        ExpectNear(r->bounds.centre, {12, 0, 0}, "centre");
        ExpectNear(r->bounds.halfExtents, {2, 4, 6}, "half extents");
        apply(true);
        EXPECT_EQ(r->flags, FeatureRenderer::kDrawable | FeatureRenderer::kCastsShadows);
        r->flags = FeatureRenderer::kCastsShadows; // not drawable: left so
        apply(true);
        EXPECT_EQ(r->flags, FeatureRenderer::kCastsShadows);
    }
}

TEST(MeshRenderers, ViewPositionIsTheTranslationOfViewTimesModel) {
    Matrix4x4 view = Matrix4x4::LookAt({0, 0, 10}, {0, 0, 0}, {0, 1, 0});
    StaticMeshRenderer s;
    SkeletalMeshRenderer k;
    s.model = k.model = Matrix4x4::Translation(1, 2, 3) * Matrix4x4::Scale(5, 5, 5);
    s.UpdateViewPosition(view);
    k.UpdateViewPosition(view);
    // The camera stands at z = 10 and looks down the negative z axis with y up, so the view only
    // subtracts 10 from z: 3 - 10 = -7. The scale of 5 must leave the result alone, because it
    // does not touch the translation column.
    ExpectNear(s.viewPosition, {1, 2, -7}, "static");
    ExpectNear(k.viewPosition, {1, 2, -7}, "skeletal");
}

TEST(MeshRenderers, SetBoneMatricesCopiesThePose) {
    SkeletalMeshRenderer k;
    std::vector<Matrix4x4> pose = {Matrix4x4::Identity(), Matrix4x4::Translation(1, 0, 0)};
    k.SetBoneMatrices(pose);
    // Changes the caller's vector after the call. The renderer must still hold the old
    // translation, which shows that it does not refer to the caller's storage.
    pose[1] = Matrix4x4::Identity();
    ASSERT_EQ(k.boneMatrices.size(), 2u);
    EXPECT_EQ(k.boneMatrices[1], Matrix4x4::Translation(1, 0, 0));
}
