/*
 * Decides whether two oriented boxes touch and, if so, produces the contact points between them.
 * BoxGeometry::Build turns a box into corners and outward face planes, which the later steps only
 * read. FindBoxSeparation then measures the gap along face normals and edge cross products,
 * stopping at the first clear gap, and otherwise chooses the feature pair with the least overlap.
 * From that choice CollideBoxes either clips one face against another or takes the nearest points
 * of two edges. The corner numbering ties the tables, the planes and the feature indices in the
 * contacts together.
 */
#include "Physics/BoxContacts.h"

#include <limits>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace VeltraPhysics {

using VeltraMath::Vector3;
using VeltraMath::VMCross;
using VeltraMath::VMDot;

// A corner's index is a set of sign bits: 1 for +x, 2 for +y, 4 for +z, so corner 5 is (+, -, +).
// Faces run +x, -x, +y, -y, +z, -z, matching planeNormal. Each row goes round the perimeter,
// neighbours differing in one bit; the clipping in AddBoxFaceContacts needs that order, as a
// crossed order would not be a convex polygon.
const int kBoxFaceCorners[6][4] = {{1, 5, 7, 3}, {0, 2, 6, 4}, {2, 3, 7, 6},
                                   {0, 4, 5, 1}, {4, 6, 7, 5}, {0, 1, 3, 2}};
// For each face, the four planes bounding it: those of the other two axes. Face 0 (+x) is bounded
// by planes 2 to 5.
const int kBoxSideFaces[6][4] = {{2, 3, 4, 5}, {2, 3, 4, 5}, {0, 1, 4, 5},
                                 {0, 1, 4, 5}, {0, 1, 2, 3}, {0, 1, 2, 3}};
// Corner pairs that differ in exactly one bit. The order of the pairs matters, because
// BestEdgesSoFar settles ties by the order in which they are offered.
const int kBoxEdges[12][2] = {{0, 1}, {0, 2}, {0, 4}, {1, 3}, {1, 5}, {2, 3},
                              {2, 6}, {3, 7}, {4, 5}, {4, 6}, {5, 7}, {6, 7}};

// Must run before any other use of the geometry. The box's axes are taken as unit length;
// otherwise the plane values below would not be distances.
void BoxGeometry::Build(const OBB& box) {
    centre = box.centre;
    const Vector3 ex = box.axes[0] * box.halfExtents.x;
    const Vector3 ey = box.axes[1] * box.halfExtents.y;
    const Vector3 ez = box.axes[2] * box.halfExtents.z;
    for (int k = 0; k < 8; ++k) {
        const Vector3 p = box.centre + ((k & 1) ? ex : -ex) + ((k & 2) ? ey : -ey) + ((k & 4) ? ez : -ez);
        corners[k] = p;
        // The corners are kept a second time by component, so that the projection loops and the
        // vector code can read one coordinate at a time.
        cornerX[k] = p.x;
        cornerY[k] = p.y;
        cornerZ[k] = p.z;
    }
    for (int axis = 0; axis < 3; ++axis) {
        planeNormal[2 * axis] = box.axes[axis];
        planeNormal[2 * axis + 1] = -box.axes[axis];
    }
    // Chosen so that dot(normal, p) + offset is 0 on the face, negative inside and positive
    // outside. For a box centred at (5, 0, 0) with half extents of 1, plane 0 has normal +x and
    // passes through x = 6, so its offset is -6: the centre lies at -1 and the point (7, 0, 0) at
    // 1. Any corner of the face would do.
    for (int face = 0; face < 6; ++face)
        planeOffset[face] = -VMDot(planeNormal[face], corners[kBoxFaceCorners[face][0]]);
}

float BoxGeometry::Distance(int plane, const Vector3& p) const {
    return VMDot(planeNormal[plane], p) + planeOffset[plane];
}

// With MaxProjection, gives the interval the box covers along m. The start at infinity makes the
// first finite corner win.
float BoxGeometry::MinProjection(const Vector3& m) const {
    float result = std::numeric_limits<float>::infinity();
    for (int k = 0; k < 8; ++k) {
        const float v = m.x * cornerX[k] + m.y * cornerY[k] + m.z * cornerZ[k];
        result = v < result ? v : result;
    }
    return result;
}

float BoxGeometry::MaxProjection(const Vector3& m) const {
    float result = -std::numeric_limits<float>::infinity();
    for (int k = 0; k < 8; ++k) {
        const float v = m.x * cornerX[k] + m.y * cornerY[k] + m.z * cornerZ[k];
        result = v > result ? v : result;
    }
    return result;
}

// The signed distance of the box's deepest corner from the plane: positive means the whole box
// lies in front of it. The offset is added per corner, before the comparison, in the same order as
// FaceSeparations4 so that both round alike.
float BoxGeometry::MinDistanceTo(const Vector3& n, float d) const {
    float result = std::numeric_limits<float>::infinity();
    for (int k = 0; k < 8; ++k) {
        const float v = (n.x * cornerX[k] + n.y * cornerY[k] + n.z * cornerZ[k]) + d;
        result = v < result ? v : result;
    }
    return result;
}

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The best-pair rules, applied in the order the pairs are met.
struct BestFaceSoFar {
    // Starts at a valid index, so it can be used as a table index even if no offer ever wins.
    int face = 0;
    float separation = -kInfinity;
    void Offer(int i, float sep) {
        if (sep > separation) { // a later face wins only when strictly larger
            separation = sep;
            face = i;
        }
    }
};

// Keeps the edge pair with the largest separation. Four parallel edges on each box give 16 pairs
// with the same axis, up to its sign, and so nearly the same separation; `dist` tells them apart.
struct BestEdgesSoFar {
    float separation = -kInfinity;
    float dist = kInfinity;
    Vector3 axis;
    int edgeA = -1;
    int edgeB = -1;
    void Offer(int i, int j, float sep, float d, const Vector3& n) {
        // A separation larger by at least the tolerance wins outright; one within the tolerance
        // wins if its distance is no greater. The distance runs from A's edge to B's along the
        // axis pointing towards B, so the smallest belongs to the edges facing each other. If A's
        // edges lie at -1.4, 0 and 1.4 along it and B's at 1.1, 2.5 and 3.9, the facing pair has
        // 1.1 - 1.4 = -0.3, the least of all pairs. On a tie the stored separation may drop
        // slightly.
        if (sep > separation - kContactTolerance && (sep >= separation + kContactTolerance || d <= dist)) {
            separation = sep;
            dist = d;
            axis = n;
            edgeA = i;
            edgeB = j;
        }
    }
};

#if defined(__SSE2__)
// The same arithmetic as the scalar forms, four faces or four edge pairs at a time: every lane
// does the scalar operations in the scalar order, and the running minimum and maximum over the
// corners go corner by corner with MINPS/MAXPS, which select exactly as `v < m ? v : m` and
// `v > m ? v : m` do. The results are bit for bit those of the scalar loops.

// sep for faces [first, first + 4) of `box` against the corners of `other` (faces past 5 unused).
void FaceSeparations4(const BoxGeometry& box, const BoxGeometry& other, int first, float out[4]) {
    alignas(16) float nx[4], ny[4], nz[4], d[4];
    for (int l = 0; l < 4; ++l) {
        // Keeps the index within the six planes: first = 4 loads faces 4, 5, 5, 5.
        const int face = first + l < 6 ? first + l : 5;
        nx[l] = box.planeNormal[face].x;
        ny[l] = box.planeNormal[face].y;
        nz[l] = box.planeNormal[face].z;
        d[l] = box.planeOffset[face];
    }
    const __m128 vx = _mm_load_ps(nx), vy = _mm_load_ps(ny), vz = _mm_load_ps(nz), vd = _mm_load_ps(d);
    __m128 result = _mm_set1_ps(kInfinity);
    for (int k = 0; k < 8; ++k) {
        const __m128 p = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(vx, _mm_set1_ps(other.cornerX[k])),
                                                          _mm_mul_ps(vy, _mm_set1_ps(other.cornerY[k]))),
                                               _mm_mul_ps(vz, _mm_set1_ps(other.cornerZ[k]))),
                                    vd);
        // The operand order matters. MINPS returns its second operand when either is NaN, so a NaN
        // corner leaves the running minimum alone, just as the scalar comparison does.
        result = _mm_min_ps(p, result);
    }
    _mm_storeu_ps(out, result);
}

void BestFace(const BoxGeometry& box, const BoxGeometry& other, int& face, float& separation) {
    alignas(16) float seps[8];
    FaceSeparations4(box, other, 0, seps);
    // Fills entries 4 to 7, of which 6 and 7 repeat face 5; the loop below stops before them.
    FaceSeparations4(box, other, 4, seps + 4);
    BestFaceSoFar best;
    for (int i = 0; i < 6; ++i) best.Offer(i, seps[i]);
    face = best.face;
    separation = best.separation;
}

// B's edges by component, padded to sixteen lanes, and what each lane of one edge of A found.
struct EdgeLanes {
    // Aligned to 32 bytes for the aligned eight-wide loads and stores, which would fault on a
    // lesser alignment.
    alignas(32) float sx[16], sy[16], sz[16], dx[16], dy[16], dz[16];
    alignas(32) float sep[16], dist[16], nx[16], ny[16], nz[16];
    int parallel = 0; // bit j: edge j of B is parallel to the edge of A
};

// Lanes [group, group + 4) for the edge of A from startA along dA.
void EvaluateEdges4(const BoxGeometry& a, const BoxGeometry& b, const Vector3& startA, const Vector3& dA,
                    const Vector3& between, int group, EdgeLanes& lanes) {
    // Computes four pairs at once into `lanes`, whose start points and directions must already be
    // filled. `group` must be a multiple of 4 for the aligned loads.
    const __m128 ax = _mm_set1_ps(dA.x), ay = _mm_set1_ps(dA.y), az = _mm_set1_ps(dA.z);
    const __m128 ex = _mm_load_ps(lanes.dx + group), ey = _mm_load_ps(lanes.dy + group),
                 ez = _mm_load_ps(lanes.dz + group);
    // axis = dA × dB
    const __m128 cx = _mm_sub_ps(_mm_mul_ps(ay, ez), _mm_mul_ps(az, ey));
    const __m128 cy = _mm_sub_ps(_mm_mul_ps(az, ex), _mm_mul_ps(ax, ez));
    const __m128 cz = _mm_sub_ps(_mm_mul_ps(ax, ey), _mm_mul_ps(ay, ex));
    const __m128 length2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(cx, cx), _mm_mul_ps(cy, cy)), _mm_mul_ps(cz, cz));
    // Compares the squared length of the unnormalised cross product, so the edges' lengths count
    // as well as the angle between them.
    const int parallel = _mm_movemask_ps(_mm_cmplt_ps(length2, _mm_set1_ps(kContactTolerance)));
    lanes.parallel |= parallel << group;
    // Returns without writing the result lanes, which then still hold old values. The caller has
    // to look at the parallel bits before reading them.
    if (parallel == 0xF) return;
    const __m128 length = _mm_sqrt_ps(length2);
    // Parallel lanes may divide by zero here and carry NaN or infinity onwards; their bits in
    // `parallel` keep them from being offered.
    const __m128 nx = _mm_div_ps(cx, length), ny = _mm_div_ps(cy, length), nz = _mm_div_ps(cz, length);
    // m = n, or -n when B's centre is not ahead along n.
    const __m128 ahead = _mm_add_ps(
        _mm_add_ps(_mm_mul_ps(_mm_set1_ps(between.x), nx), _mm_mul_ps(_mm_set1_ps(between.y), ny)),
        _mm_mul_ps(_mm_set1_ps(between.z), nz));
    // -0.0f has just its sign bit set, so `flip` is a sign bit in the lanes to be turned and 0 in
    // the others; the XOR then negates exactly those lanes.
    const __m128 flip = _mm_and_ps(_mm_cmplt_ps(ahead, _mm_set1_ps(kContactTolerance)), _mm_set1_ps(-0.0f));
    const __m128 mx = _mm_xor_ps(nx, flip), my = _mm_xor_ps(ny, flip), mz = _mm_xor_ps(nz, flip);
    __m128 minB = _mm_set1_ps(kInfinity);
    __m128 maxA = _mm_set1_ps(-kInfinity);
    for (int k = 0; k < 8; ++k) {
        const __m128 pb = _mm_add_ps(
            _mm_add_ps(_mm_mul_ps(mx, _mm_set1_ps(b.cornerX[k])), _mm_mul_ps(my, _mm_set1_ps(b.cornerY[k]))),
            _mm_mul_ps(mz, _mm_set1_ps(b.cornerZ[k])));
        minB = _mm_min_ps(pb, minB);
        const __m128 pa = _mm_add_ps(
            _mm_add_ps(_mm_mul_ps(mx, _mm_set1_ps(a.cornerX[k])), _mm_mul_ps(my, _mm_set1_ps(a.cornerY[k]))),
            _mm_mul_ps(mz, _mm_set1_ps(a.cornerZ[k])));
        maxA = _mm_max_ps(pa, maxA);
    }
    const __m128 rx = _mm_sub_ps(_mm_load_ps(lanes.sx + group), _mm_set1_ps(startA.x));
    const __m128 ry = _mm_sub_ps(_mm_load_ps(lanes.sy + group), _mm_set1_ps(startA.y));
    const __m128 rz = _mm_sub_ps(_mm_load_ps(lanes.sz + group), _mm_set1_ps(startA.z));
    // The gap between the end of A and the start of B along m: positive when they are apart, minus
    // the overlap otherwise. With A ending at 1.4 and B starting at 1.1 it is -0.3.
    _mm_store_ps(lanes.sep + group, _mm_sub_ps(minB, maxA));
    _mm_store_ps(lanes.dist + group,
                 _mm_add_ps(_mm_add_ps(_mm_mul_ps(mx, rx), _mm_mul_ps(my, ry)), _mm_mul_ps(mz, rz)));
    // Stores n as the cross product gave it, not the turned m. AddBoxEdgeContact works out from
    // its direction which box counts as first.
    _mm_store_ps(lanes.nx + group, nx);
    _mm_store_ps(lanes.ny + group, ny);
    _mm_store_ps(lanes.nz + group, nz);
}

#if defined(__x86_64__) || defined(__i386__)
// Tells BestEdges that the eight-wide form exists in this build; whether the processor can run it
// is asked at run time.
#define VELTRA_BOX_CONTACTS_AVX 1
// Lanes [group, group + 8): the same operations eight wide (AVX without FMA, so every lane
// still rounds after each multiply and each add).
__attribute__((target("avx"))) void EvaluateEdges8(const BoxGeometry& a, const BoxGeometry& b,
                                                   const Vector3& startA, const Vector3& dA,
                                                   const Vector3& between, int group, EdgeLanes& lanes) {
    // The target attribute allows AVX instructions in this one function, so it may be called only
    // after HasAvx has returned true. Here `group` must be a multiple of 8.
    const __m256 ax = _mm256_set1_ps(dA.x), ay = _mm256_set1_ps(dA.y), az = _mm256_set1_ps(dA.z);
    const __m256 ex = _mm256_load_ps(lanes.dx + group), ey = _mm256_load_ps(lanes.dy + group),
                 ez = _mm256_load_ps(lanes.dz + group);
    const __m256 cx = _mm256_sub_ps(_mm256_mul_ps(ay, ez), _mm256_mul_ps(az, ey));
    const __m256 cy = _mm256_sub_ps(_mm256_mul_ps(az, ex), _mm256_mul_ps(ax, ez));
    const __m256 cz = _mm256_sub_ps(_mm256_mul_ps(ax, ey), _mm256_mul_ps(ay, ex));
    const __m256 length2 =
        _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(cx, cx), _mm256_mul_ps(cy, cy)), _mm256_mul_ps(cz, cz));
    const int parallel =
        _mm256_movemask_ps(_mm256_cmp_ps(length2, _mm256_set1_ps(kContactTolerance), _CMP_LT_OQ));
    lanes.parallel |= parallel << group;
    // As in the four-wide form, the result lanes are left unwritten when all pairs are parallel.
    if (parallel == 0xFF) return;
    const __m256 length = _mm256_sqrt_ps(length2);
    const __m256 nx = _mm256_div_ps(cx, length), ny = _mm256_div_ps(cy, length), nz = _mm256_div_ps(cz, length);
    const __m256 ahead = _mm256_add_ps(
        _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(between.x), nx), _mm256_mul_ps(_mm256_set1_ps(between.y), ny)),
        _mm256_mul_ps(_mm256_set1_ps(between.z), nz));
    const __m256 flip = _mm256_and_ps(_mm256_cmp_ps(ahead, _mm256_set1_ps(kContactTolerance), _CMP_LT_OQ),
                                      _mm256_set1_ps(-0.0f));
    const __m256 mx = _mm256_xor_ps(nx, flip), my = _mm256_xor_ps(ny, flip), mz = _mm256_xor_ps(nz, flip);
    __m256 minB = _mm256_set1_ps(kInfinity);
    __m256 maxA = _mm256_set1_ps(-kInfinity);
    for (int k = 0; k < 8; ++k) {
        const __m256 pb = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(mx, _mm256_set1_ps(b.cornerX[k])),
                                                      _mm256_mul_ps(my, _mm256_set1_ps(b.cornerY[k]))),
                                        _mm256_mul_ps(mz, _mm256_set1_ps(b.cornerZ[k])));
        minB = _mm256_min_ps(pb, minB);
        const __m256 pa = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(mx, _mm256_set1_ps(a.cornerX[k])),
                                                      _mm256_mul_ps(my, _mm256_set1_ps(a.cornerY[k]))),
                                        _mm256_mul_ps(mz, _mm256_set1_ps(a.cornerZ[k])));
        maxA = _mm256_max_ps(pa, maxA);
    }
    const __m256 rx = _mm256_sub_ps(_mm256_load_ps(lanes.sx + group), _mm256_set1_ps(startA.x));
    const __m256 ry = _mm256_sub_ps(_mm256_load_ps(lanes.sy + group), _mm256_set1_ps(startA.y));
    const __m256 rz = _mm256_sub_ps(_mm256_load_ps(lanes.sz + group), _mm256_set1_ps(startA.z));
    _mm256_store_ps(lanes.sep + group, _mm256_sub_ps(minB, maxA));
    _mm256_store_ps(lanes.dist + group, _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(mx, rx), _mm256_mul_ps(my, ry)),
                                                      _mm256_mul_ps(mz, rz)));
    _mm256_store_ps(lanes.nx + group, nx);
    _mm256_store_ps(lanes.ny + group, ny);
    _mm256_store_ps(lanes.nz + group, nz);
}

bool HasAvx() {
    // The processor is asked once, on the first call, and the answer is kept.
    static const bool avx = __builtin_cpu_supports("avx");
    return avx;
}
#endif

void BestEdges(const BoxGeometry& a, const BoxGeometry& b, BestEdgesSoFar& best) {
    EdgeLanes lanes;
    for (int j = 0; j < 16; ++j) {
        // Lanes past the twelfth repeat the last edge, so the padding never indexes beyond the
        // table.
        const int edge = j < 12 ? j : 11;
        const Vector3& start = b.corners[kBoxEdges[edge][0]];
        const Vector3 d = b.corners[kBoxEdges[edge][1]] - start;
        lanes.sx[j] = start.x;
        lanes.sy[j] = start.y;
        lanes.sz[j] = start.z;
        lanes.dx[j] = d.x;
        lanes.dy[j] = d.y;
        lanes.dz[j] = d.z;
    }
    // Points from A to B and is the same for all pairs, so it is computed once; it decides which
    // way each axis is turned.
    const Vector3 between = b.centre - a.centre;
#if defined(VELTRA_BOX_CONTACTS_AVX)
    const bool avx = HasAvx();
#else
    const bool avx = false;
#endif
    for (int i = 0; i < 12; ++i) {
        const Vector3& startA = a.corners[kBoxEdges[i][0]];
        const Vector3 dA = a.corners[kBoxEdges[i][1]] - startA;
        // Must be cleared for each edge of A, since the evaluating functions only OR their bits
        // in.
        lanes.parallel = 0;
        if (avx) {
#if defined(VELTRA_BOX_CONTACTS_AVX)
            EvaluateEdges8(a, b, startA, dA, between, 0, lanes);
#endif
        } else {
            EvaluateEdges4(a, b, startA, dA, between, 0, lanes);
            EvaluateEdges4(a, b, startA, dA, between, 4, lanes);
        }
        // Edges 8 to 11 go four wide on both routes, as just four are left after the first eight.
        EvaluateEdges4(a, b, startA, dA, between, 8, lanes);
        // The pairs in their order, for the tie rules.
        for (int j = 0; j < 12; ++j)
            if (!(lanes.parallel & (1 << j)))
                best.Offer(i, j, lanes.sep[j], lanes.dist[j], {lanes.nx[j], lanes.ny[j], lanes.nz[j]});
    }
}
#else
void BestFace(const BoxGeometry& box, const BoxGeometry& other, int& face, float& separation) {
    BestFaceSoFar best;
    // The separation for a face is how far the other box's deepest corner lies in front of that
    // face's plane.
    for (int i = 0; i < 6; ++i) best.Offer(i, other.MinDistanceTo(box.planeNormal[i], box.planeOffset[i]));
    face = best.face;
    separation = best.separation;
}

void BestEdges(const BoxGeometry& a, const BoxGeometry& b, BestEdgesSoFar& best) {
    const Vector3 between = b.centre - a.centre;
    for (int i = 0; i < 12; ++i) {
        const Vector3& startA = a.corners[kBoxEdges[i][0]];
        const Vector3 dA = a.corners[kBoxEdges[i][1]] - startA;
        for (int j = 0; j < 12; ++j) {
            const Vector3& startB = b.corners[kBoxEdges[j][0]];
            const Vector3 dB = b.corners[kBoxEdges[j][1]] - startB;
            const Vector3 axis = VMCross(dA, dB);
            if (VMDot(axis, axis) < kContactTolerance) continue; // parallel edges
            const Vector3 n = axis.Normalised();
            // Turns the axis to point from A towards B, so that B's minimum less A's maximum is
            // the gap between them. A nearly perpendicular axis is turned as well.
            const Vector3 m = VMDot(between, n) < kContactTolerance ? -n : n;
            // The measurements use m, but n is handed on, as in the vector code.
            best.Offer(i, j, b.MinProjection(m) - a.MaxProjection(m), VMDot(m, startB - startA), n);
        }
    }
}
#endif

} // namespace

// A separating-axis test: two boxes are apart exactly when some face normal or edge cross product
// shows a gap. The cheap face tests come first and the 144 edge pairs last. An early return leaves
// `choice` at its initial value and the fields of later stages unset by this function.
BoxSeparation FindBoxSeparation(const BoxGeometry& a, const BoxGeometry& b) {
    BoxSeparation result;
    BestFace(a, b, result.faceA, result.separationA);
    if (result.separationA > kContactTolerance) return result;
    BestFace(b, a, result.faceB, result.separationB);
    if (result.separationB > kContactTolerance) return result;

    BestEdgesSoFar edges;
    BestEdges(a, b, edges);
    // Stays at minus infinity if all pairs were skipped as parallel; a face then wins in the
    // choice below and the edge indices of -1 are not used.
    const float best = edges.separation;
    result.edgeSeparation = best;
    result.edgeAxis = edges.axis;
    result.edgeA = edges.edgeA;
    result.edgeB = edges.edgeB;
    if (best > kContactTolerance) return result;

    const float fA = result.separationA;
    const float fB = result.separationB;
    // All three values are now at most the tolerance, and the largest means the least overlap.
    // Within the tolerance a face is preferred to edges and the first box to the second, so near
    // ties do not switch from one kind to another. With -0.1 for A, -0.3 for B and -0.2 for the
    // edges, A's face is chosen; with all three equal it is A's face again.
    if (fA - fB > -kContactTolerance)
        result.choice = fA - best > -kContactTolerance ? BoxContactChoice::FaceOfFirst : BoxContactChoice::Edges;
    else
        result.choice = fB - best > -kContactTolerance ? BoxContactChoice::FaceOfSecond : BoxContactChoice::Edges;
    return result;
}

void AddBoxFaceContacts(bool referenceIsSecond, const BoxGeometry& a, const BoxGeometry& b, int referenceFace,
                        BoxContactSet& out) {
    // The reference box supplies the plane and the side planes; the incident box supplies the face
    // that is clipped. n points out of the reference box, towards the other one.
    const BoxGeometry& reference = referenceIsSecond ? b : a;
    const BoxGeometry& incident = referenceIsSecond ? a : b;
    const Vector3 n = reference.planeNormal[referenceFace];
    const float d = reference.planeOffset[referenceFace];

    // The incident face: the most opposed plane, the later one on equal values.
    int incidentFace = 0;
    // For aligned boxes and n = +y, the incident box's -y plane (face 3) has a dot product of -1
    // and is taken.
    float lowest = std::numeric_limits<float>::infinity();
    for (int i = 0; i < 6; ++i) {
        const float v = VMDot(incident.planeNormal[i], n);
        if (v <= lowest) {
            lowest = v;
            incidentFace = i;
        }
    }

    // Sutherland-Hodgman against the reference face's side planes; a point within the tolerance
    // outside a side plane counts as inside. (Counted as neither inside nor outside, corners of
    // equal boxes stacked edge on edge were lost or doubled: two points along one edge held a
    // box up on one side only, and a polygon with a doubled point has no area, so the contacts
    // were dropped and the box fell into the one below.) A convex quad gains at most one point
    // per plane, so eight slots suffice.
    Vector3 polygon[8];
    Vector3 clipped[8];
    int count = 4;
    for (int k = 0; k < 4; ++k) polygon[k] = incident.corners[kBoxFaceCorners[incidentFace][k]];
    for (int s = 0; s < 4 && count > 0; ++s) {
        const int side = kBoxSideFaces[referenceFace][s];
        int kept = 0;
        // Starting from the last point makes the first step handle the edge that closes the
        // polygon.
        Vector3 p = polygon[count - 1];
        float dp = reference.Distance(side, p);
        for (int k = 0; k < count; ++k) {
            const Vector3 q = polygon[k];
            const float dq = reference.Distance(side, q);
            // The point where the edge from p to q meets the side plane. With dp = 3 and dq = -1
            // the factor is 3 / 4, and the distance there is 3 - 0.75 * 4 = 0. It is used only
            // when one distance is above the tolerance and the other is not, so the divisor is
            // never 0.
            const auto crossing = [&] { return p + (q - p) * (dp / (dp - dq)); };
            if (dq <= kContactTolerance) {
                // Coming in from outside adds the crossing and then q; going out, below, adds the
                // crossing alone. This order keeps the points running round the perimeter for the
                // next plane.
                if (dp > kContactTolerance && kept < 8) clipped[kept++] = crossing();
                if (kept < 8) clipped[kept++] = q;
            } else if (dp <= kContactTolerance) {
                if (kept < 8) clipped[kept++] = crossing();
            }
            p = q;
            dp = dq;
        }
        for (int k = 0; k < kept; ++k) polygon[k] = clipped[k];
        count = kept;
    }

    for (int k = 0; k < count && out.count < 8; ++k) {
        const Vector3 q = polygon[k];
        const float w = VMDot(n, q) + d;
        // w is the height above the reference plane, negative inside the box. Written as a negated
        // "less than", the test also drops a NaN. Points slightly above the plane but under the
        // touching tolerance are kept.
        if (!(w < kTouchingTolerance)) continue;
        const Vector3 onReference = q - n * w;
        BoxContact& c = out.contacts[out.count++];
        c = BoxContact{};
        // In both branches the normal points from the first box to the second, whichever is the
        // reference; n leaves the reference box, so it is negated when that is the second. The
        // points are offsets from each box's own centre, along world axes.
        if (!referenceIsSecond) {
            c.normal = n;
            c.pointFirst = onReference - a.centre;
            c.pointSecond = q - b.centre;
            c.featureFirst = referenceFace;
            c.featureSecond = incidentFace;
        } else {
            c.normal = -n;
            c.pointFirst = q - a.centre;
            c.pointSecond = onReference - b.centre;
            c.featureFirst = incidentFace;
            c.featureSecond = referenceFace;
        }
        // A point 0.2 below the plane has w = -0.2 and a penetration of 0.2; a kept point above
        // the plane gets a negative one.
        c.penetration = -w;
        c.kind = 0;
    }
}

void AddBoxEdgeContact(const BoxGeometry& a, int edgeA, const BoxGeometry& b, int edgeB, const Vector3& axis,
                       float separation, BoxContactSet& out) {
    // Finds the nearest points of the two infinite lines through the edges; s and t are not
    // limited to 0..1.
    const Vector3 p1 = a.corners[kBoxEdges[edgeA][0]];
    const Vector3 dA = a.corners[kBoxEdges[edgeA][1]] - p1;
    const Vector3 q1 = b.corners[kBoxEdges[edgeB][0]];
    const Vector3 dB = b.corners[kBoxEdges[edgeB][1]] - q1;
    const Vector3 r = p1 - q1;
    const float aa = VMDot(dA, dA);
    const float e = VMDot(dB, dB);
    const float bb = VMDot(dA, dB);
    const float c = VMDot(dA, r);
    const float f = VMDot(dB, r);
    // Equals the squared length of dA × dB, so it is not 0 for a pair that passed the parallel
    // test in BestEdges. Calling this with parallel edges would divide by zero or nearly so.
    const float g = aa * e - bb * bb;
    // For A's edge from (0, 0, 0) along (2, 0, 0) and B's from (1, -1, 1) along (0, 2, 0), r is
    // (-1, 1, -1), c = -2, f = 2 and g = 16. Both s and t are 0.5, giving the points (1, 0, 0) and
    // (1, 0, 1).
    const float s = (f * bb - c * e) / g;
    const float t = (f * aa - c * bb) / g;
    const Vector3 onA = p1 + dA * s - a.centre;
    const Vector3 onB = q1 + dB * t - b.centre;

    BoxContact& contact = out.contacts[0];
    contact = BoxContact{};
    contact.normal = axis;
    // r runs from B's edge to A's. Where the boxes overlap, it points along the A-to-B direction,
    // so a negative product means the axis points from B to A. The roles are then swapped instead
    // of the axis being negated, and the normal still leads from the contact's first box to its
    // second. Whoever reads the contact must check `exchanged` to know which body pointFirst
    // belongs to.
    contact.exchanged = VMDot(axis, r) < -kContactTolerance;
    if (contact.exchanged) {
        contact.pointFirst = onB;
        contact.pointSecond = onA;
        contact.featureFirst = edgeB;
        contact.featureSecond = edgeA;
    } else {
        contact.pointFirst = onA;
        contact.pointSecond = onB;
        contact.featureFirst = edgeA;
        contact.featureSecond = edgeB;
    }
    contact.penetration = -separation;
    contact.kind = 1;
    // Replaces whatever the set held, while AddBoxFaceContacts appends to it.
    out.count = 1;
}

// Builds both geometries for a single test. A caller testing one box against several can build it
// once and use the overload below.
void CollideBoxes(const OBB& first, const OBB& second, BoxContactSet& out) {
    BoxGeometry a;
    BoxGeometry b;
    a.Build(first);
    b.Build(second);
    CollideBoxes(a, b, out);
}

void CollideBoxes(const BoxGeometry& a, const BoxGeometry& b, BoxContactSet& out) {
    // Needed before the switch: face contacts are appended from this count on, and boxes that are
    // apart must leave an empty set.
    out.count = 0;
    const BoxSeparation sep = FindBoxSeparation(a, b);
    switch (sep.choice) {
    case BoxContactChoice::Apart:
        break;
    case BoxContactChoice::FaceOfFirst:
        AddBoxFaceContacts(false, a, b, sep.faceA, out);
        break;
    case BoxContactChoice::FaceOfSecond:
        AddBoxFaceContacts(true, a, b, sep.faceB, out);
        break;
    case BoxContactChoice::Edges:
        AddBoxEdgeContact(a, sep.edgeA, b, sep.edgeB, sep.edgeAxis, sep.edgeSeparation, out);
        break;
    }
}

} // namespace VeltraPhysics
