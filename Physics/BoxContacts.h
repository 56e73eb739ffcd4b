#pragma once
// Contact generation between two oriented boxes: a separating-axis test over the faces of both
// boxes and the 144 edge pairs, then either the clipping of an incident face against a
// reference face or the closest points of two edges. Works on plain boxes; the manifold
// (ContactManifold.h) attaches entities and bodies to what this finds.
#include <cstdint>

#include "Physics/CollisionShapes.h"

namespace VeltraPhysics {

// Corners and face planes of one box, in the numbering the contact features use.
struct BoxGeometry {
    VeltraMath::Vector3 centre;
    // Corner k = c ± hx·a0 ± hy·a1 ± hz·a2, the sign of axis i positive when bit i of k is set.
    VeltraMath::Vector3 corners[8];
    // The same corners by component, for the projection loops.
    float cornerX[8];
    float cornerY[8];
    float cornerZ[8];
    // Planes +a0, −a0, +a1, −a1, +a2, −a2 as (n, d): n · p + d is the signed distance, positive outside.
    VeltraMath::Vector3 planeNormal[6];
    float planeOffset[6];

    void Build(const OBB& box);
    // n · p + d for plane `plane`.
    float Distance(int plane, const VeltraMath::Vector3& p) const;
    // Smallest and largest m · corner over the eight corners.
    float MinProjection(const VeltraMath::Vector3& m) const;
    float MaxProjection(const VeltraMath::Vector3& m) const;
    // Smallest n · corner + d of this box's corners against a plane.
    float MinDistanceTo(const VeltraMath::Vector3& n, float d) const;
};

// The corners of each face, in order; the four side planes bounding each face; the twelve edges.
extern const int kBoxFaceCorners[6][4];
extern const int kBoxSideFaces[6][4];
extern const int kBoxEdges[12][2];

// Distances below which the test treats boxes as touching and points as on a plane.
inline constexpr float kContactTolerance = 0.001f;
// How far above the reference face a clipped point may lie and still touch it: faces placed
// exactly on each other (as level files stack boxes) touch, whatever the last bits of their
// coordinates say, while faces 0.0005 apart do not.
inline constexpr float kTouchingTolerance = 0.00025f;

// One generated contact in the order it is to be stored: `first` is the manifold's first box
// unless `exchanged` (an edge contact whose normal points from the second box to the first).
struct BoxContact {
    VeltraMath::Vector3 normal;      // unit, from the stored first side towards the second
    VeltraMath::Vector3 pointFirst;  // relative to the first side's box centre
    VeltraMath::Vector3 pointSecond; // relative to the second side's box centre
    int32_t featureFirst = 0;        // face index 0-5 (face contact) or edge index 0-11 (edge contact)
    int32_t featureSecond = 0;
    float penetration = 0.0f;
    uint8_t kind = 0; // 0 face contact, 1 edge contact
    bool exchanged = false;
};

struct BoxContactSet {
    BoxContact contacts[8];
    uint32_t count = 0;
};

// What the separating-axis test chose.
enum class BoxContactChoice : uint8_t { Apart, FaceOfFirst, FaceOfSecond, Edges };

struct BoxSeparation {
    BoxContactChoice choice = BoxContactChoice::Apart;
    int faceA = 0;
    float separationA = 0.0f;
    int faceB = 0;
    float separationB = 0.0f;
    int edgeA = -1;
    int edgeB = -1;
    VeltraMath::Vector3 edgeAxis; // the edges' cross product normalised, not flipped towards B
    float edgeSeparation = 0.0f;  // −infinity when every edge pair was parallel
};

// The separating-axis test and the choice between face and edge contact.
BoxSeparation FindBoxSeparation(const BoxGeometry& a, const BoxGeometry& b);

// Clips the incident box's face most opposed to the reference face against the reference face's
// side planes and adds the clipped points below the reference face. `referenceIsSecond` false:
// the reference face is on `a` (the first box) and `b` is incident; true: the other way round.
void AddBoxFaceContacts(bool referenceIsSecond, const BoxGeometry& a, const BoxGeometry& b, int referenceFace,
                        BoxContactSet& out);

// One contact from the closest points of the lines through edge `edgeA` of `a` and `edgeB` of `b`.
void AddBoxEdgeContact(const BoxGeometry& a, int edgeA, const BoxGeometry& b, int edgeB,
                       const VeltraMath::Vector3& axis, float separation, BoxContactSet& out);

// The whole test: fills `out` (count 0 when the boxes are apart).
void CollideBoxes(const OBB& first, const OBB& second, BoxContactSet& out);
// The same on boxes whose geometry is built already.
void CollideBoxes(const BoxGeometry& first, const BoxGeometry& second, BoxContactSet& out);

} // namespace VeltraPhysics
