#include "Physics/BoxContacts.h"

#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace VeltraPhysics {

using VeltraMath::Vector3;
using VeltraMath::VMCross;
using VeltraMath::VMDot;

const int kBoxFaceCorners[6][4] = {{1, 5, 7, 3}, {0, 2, 6, 4}, {2, 3, 7, 6},
                                   {0, 4, 5, 1}, {4, 6, 7, 5}, {0, 1, 3, 2}};
const int kBoxSideFaces[6][4] = {{2, 3, 4, 5}, {2, 3, 4, 5}, {0, 1, 4, 5},
                                 {0, 1, 4, 5}, {0, 1, 2, 3}, {0, 1, 2, 3}};
const int kBoxEdges[12][2] = {{0, 1}, {0, 2}, {0, 4}, {1, 3}, {1, 5}, {2, 3},
                              {2, 6}, {3, 7}, {4, 5}, {4, 6}, {5, 7}, {6, 7}};

void BoxGeometry::Build(const OBB& box) {
    centre = box.centre;
    const Vector3 ex = box.axes[0] * box.halfExtents.x;
    const Vector3 ey = box.axes[1] * box.halfExtents.y;
    const Vector3 ez = box.axes[2] * box.halfExtents.z;
    for (int k = 0; k < 8; ++k) {
        const Vector3 p = box.centre + ((k & 1) ? ex : -ex) + ((k & 2) ? ey : -ey) + ((k & 4) ? ez : -ez);
        corners[k] = p;
        cornerX[k] = p.x;
        cornerY[k] = p.y;
        cornerZ[k] = p.z;
    }
    for (int axis = 0; axis < 3; ++axis) {
        planeNormal[2 * axis] = box.axes[axis];
        planeNormal[2 * axis + 1] = -box.axes[axis];
    }
    for (int face = 0; face < 6; ++face)
        planeOffset[face] = -VMDot(planeNormal[face], corners[kBoxFaceCorners[face][0]]);
}

float BoxGeometry::Distance(int plane, const Vector3& p) const {
    return VMDot(planeNormal[plane], p) + planeOffset[plane];
}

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
    int face = 0;
    float separation = -kInfinity;
    void Offer(int i, float sep) {
        if (sep > separation) { // a later face wins only when strictly larger
            separation = sep;
            face = i;
        }
    }
};

struct BestEdgesSoFar {
    float separation = -kInfinity;
    float dist = kInfinity;
    Vector3 axis;
    int edgeA = -1;
    int edgeB = -1;
    void Offer(int i, int j, float sep, float d, const Vector3& n) {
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
        result = _mm_min_ps(p, result);
    }
    _mm_storeu_ps(out, result);
}

void BestFace(const BoxGeometry& box, const BoxGeometry& other, int& face, float& separation) {
    alignas(16) float seps[8];
    FaceSeparations4(box, other, 0, seps);
    FaceSeparations4(box, other, 4, seps + 4);
    BestFaceSoFar best;
    for (int i = 0; i < 6; ++i) best.Offer(i, seps[i]);
    face = best.face;
    separation = best.separation;
}

void BestEdges(const BoxGeometry& a, const BoxGeometry& b, BestEdgesSoFar& best) {
    // B's edges by component, padded to twelve lanes.
    alignas(16) float sx[12], sy[12], sz[12], dx[12], dy[12], dz[12];
    for (int j = 0; j < 12; ++j) {
        const Vector3& start = b.corners[kBoxEdges[j][0]];
        const Vector3 d = b.corners[kBoxEdges[j][1]] - start;
        sx[j] = start.x;
        sy[j] = start.y;
        sz[j] = start.z;
        dx[j] = d.x;
        dy[j] = d.y;
        dz[j] = d.z;
    }
    const Vector3 between = b.centre - a.centre;
    const __m128 bx = _mm_set1_ps(between.x), by = _mm_set1_ps(between.y), bz = _mm_set1_ps(between.z);
    const __m128 tolerance = _mm_set1_ps(kContactTolerance);
    const __m128 signBit = _mm_set1_ps(-0.0f);
    for (int i = 0; i < 12; ++i) {
        const Vector3& startA = a.corners[kBoxEdges[i][0]];
        const Vector3 dA = a.corners[kBoxEdges[i][1]] - startA;
        const __m128 ax = _mm_set1_ps(dA.x), ay = _mm_set1_ps(dA.y), az = _mm_set1_ps(dA.z);
        for (int group = 0; group < 12; group += 4) {
            const __m128 ex = _mm_load_ps(dx + group), ey = _mm_load_ps(dy + group), ez = _mm_load_ps(dz + group);
            // axis = dA × dB
            const __m128 cx = _mm_sub_ps(_mm_mul_ps(ay, ez), _mm_mul_ps(az, ey));
            const __m128 cy = _mm_sub_ps(_mm_mul_ps(az, ex), _mm_mul_ps(ax, ez));
            const __m128 cz = _mm_sub_ps(_mm_mul_ps(ax, ey), _mm_mul_ps(ay, ex));
            const __m128 length2 =
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(cx, cx), _mm_mul_ps(cy, cy)), _mm_mul_ps(cz, cz));
            const int parallel = _mm_movemask_ps(_mm_cmplt_ps(length2, tolerance));
            if (parallel == 0xF) continue;
            const __m128 length = _mm_sqrt_ps(length2);
            const __m128 nx = _mm_div_ps(cx, length), ny = _mm_div_ps(cy, length), nz = _mm_div_ps(cz, length);
            // m = n, or -n when B's centre is not ahead along n.
            const __m128 ahead =
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(bx, nx), _mm_mul_ps(by, ny)), _mm_mul_ps(bz, nz));
            const __m128 flip = _mm_and_ps(_mm_cmplt_ps(ahead, tolerance), signBit);
            const __m128 mx = _mm_xor_ps(nx, flip), my = _mm_xor_ps(ny, flip), mz = _mm_xor_ps(nz, flip);
            __m128 minB = _mm_set1_ps(kInfinity);
            __m128 maxA = _mm_set1_ps(-kInfinity);
            for (int k = 0; k < 8; ++k) {
                const __m128 pb = _mm_add_ps(_mm_add_ps(_mm_mul_ps(mx, _mm_set1_ps(b.cornerX[k])),
                                                        _mm_mul_ps(my, _mm_set1_ps(b.cornerY[k]))),
                                             _mm_mul_ps(mz, _mm_set1_ps(b.cornerZ[k])));
                minB = _mm_min_ps(pb, minB);
            }
            for (int k = 0; k < 8; ++k) {
                const __m128 pa = _mm_add_ps(_mm_add_ps(_mm_mul_ps(mx, _mm_set1_ps(a.cornerX[k])),
                                                        _mm_mul_ps(my, _mm_set1_ps(a.cornerY[k]))),
                                             _mm_mul_ps(mz, _mm_set1_ps(a.cornerZ[k])));
                maxA = _mm_max_ps(pa, maxA);
            }
            const __m128 sep = _mm_sub_ps(minB, maxA);
            const __m128 rx = _mm_sub_ps(_mm_load_ps(sx + group), _mm_set1_ps(startA.x));
            const __m128 ry = _mm_sub_ps(_mm_load_ps(sy + group), _mm_set1_ps(startA.y));
            const __m128 rz = _mm_sub_ps(_mm_load_ps(sz + group), _mm_set1_ps(startA.z));
            const __m128 dist = _mm_add_ps(_mm_add_ps(_mm_mul_ps(mx, rx), _mm_mul_ps(my, ry)), _mm_mul_ps(mz, rz));
            alignas(16) float seps[4], dists[4], ox[4], oy[4], oz[4];
            _mm_store_ps(seps, sep);
            _mm_store_ps(dists, dist);
            _mm_store_ps(ox, nx);
            _mm_store_ps(oy, ny);
            _mm_store_ps(oz, nz);
            for (int l = 0; l < 4; ++l)
                if (!(parallel & (1 << l))) best.Offer(i, group + l, seps[l], dists[l], {ox[l], oy[l], oz[l]});
        }
    }
}
#else
void BestFace(const BoxGeometry& box, const BoxGeometry& other, int& face, float& separation) {
    BestFaceSoFar best;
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
            const Vector3 m = VMDot(between, n) < kContactTolerance ? -n : n;
            best.Offer(i, j, b.MinProjection(m) - a.MaxProjection(m), VMDot(m, startB - startA), n);
        }
    }
}
#endif

} // namespace

BoxSeparation FindBoxSeparation(const BoxGeometry& a, const BoxGeometry& b) {
    BoxSeparation result;
    BestFace(a, b, result.faceA, result.separationA);
    if (result.separationA > kContactTolerance) return result;
    BestFace(b, a, result.faceB, result.separationB);
    if (result.separationB > kContactTolerance) return result;

    BestEdgesSoFar edges;
    BestEdges(a, b, edges);
    const float best = edges.separation;
    result.edgeSeparation = best;
    result.edgeAxis = edges.axis;
    result.edgeA = edges.edgeA;
    result.edgeB = edges.edgeB;
    if (best > kContactTolerance) return result;

    const float fA = result.separationA;
    const float fB = result.separationB;
    if (fA - fB > -kContactTolerance)
        result.choice = fA - best > -kContactTolerance ? BoxContactChoice::FaceOfFirst : BoxContactChoice::Edges;
    else
        result.choice = fB - best > -kContactTolerance ? BoxContactChoice::FaceOfSecond : BoxContactChoice::Edges;
    return result;
}

void AddBoxFaceContacts(bool referenceIsSecond, const BoxGeometry& a, const BoxGeometry& b, int referenceFace,
                        BoxContactSet& out) {
    const BoxGeometry& reference = referenceIsSecond ? b : a;
    const BoxGeometry& incident = referenceIsSecond ? a : b;
    const Vector3 n = reference.planeNormal[referenceFace];
    const float d = reference.planeOffset[referenceFace];

    // The incident face: the most opposed plane, the later one on equal values.
    int incidentFace = 0;
    float lowest = std::numeric_limits<float>::infinity();
    for (int i = 0; i < 6; ++i) {
        const float v = VMDot(incident.planeNormal[i], n);
        if (v <= lowest) {
            lowest = v;
            incidentFace = i;
        }
    }

    // Sutherland-Hodgman against the reference face's side planes, with a ±tolerance band in
    // which a point counts as neither inside nor outside. A convex quad gains at most one point
    // per plane, so eight slots suffice.
    Vector3 polygon[8];
    Vector3 clipped[8];
    int count = 4;
    for (int k = 0; k < 4; ++k) polygon[k] = incident.corners[kBoxFaceCorners[incidentFace][k]];
    for (int s = 0; s < 4 && count > 0; ++s) {
        const int side = kBoxSideFaces[referenceFace][s];
        int kept = 0;
        Vector3 p = polygon[count - 1];
        float dp = reference.Distance(side, p);
        for (int k = 0; k < count; ++k) {
            const Vector3 q = polygon[k];
            const float dq = reference.Distance(side, q);
            const auto crossing = [&] { return p + (q - p) * (dp / (dp - dq)); };
            if (dq < -kContactTolerance) {
                if (dp > kContactTolerance && kept < 8) clipped[kept++] = crossing();
                if (kept < 8) clipped[kept++] = q;
            } else if (dp < -kContactTolerance) {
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
        if (!(w < 0.0f)) continue;
        const Vector3 onReference = q - n * w;
        BoxContact& c = out.contacts[out.count++];
        c = BoxContact{};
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
        c.penetration = -w;
        c.kind = 0;
    }
}

void AddBoxEdgeContact(const BoxGeometry& a, int edgeA, const BoxGeometry& b, int edgeB, const Vector3& axis,
                       float separation, BoxContactSet& out) {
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
    const float g = aa * e - bb * bb;
    const float s = (f * bb - c * e) / g;
    const float t = (f * aa - c * bb) / g;
    const Vector3 onA = p1 + dA * s - a.centre;
    const Vector3 onB = q1 + dB * t - b.centre;

    BoxContact& contact = out.contacts[0];
    contact = BoxContact{};
    contact.normal = axis;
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
    out.count = 1;
}

void CollideBoxes(const OBB& first, const OBB& second, BoxContactSet& out) {
    out.count = 0;
    BoxGeometry a;
    BoxGeometry b;
    a.Build(first);
    b.Build(second);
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
