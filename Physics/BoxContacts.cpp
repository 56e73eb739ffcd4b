#include "Physics/BoxContacts.h"

#include <limits>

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

// The face of `box` whose smallest corner distance from the other box is the largest; a later
// face replaces the best only when strictly larger.
void BestFace(const BoxGeometry& box, const BoxGeometry& other, int& face, float& separation) {
    face = 0;
    separation = -std::numeric_limits<float>::infinity();
    for (int i = 0; i < 6; ++i) {
        const float sep = other.MinDistanceTo(box.planeNormal[i], box.planeOffset[i]);
        if (sep > separation) {
            separation = sep;
            face = i;
        }
    }
}

} // namespace

BoxSeparation FindBoxSeparation(const BoxGeometry& a, const BoxGeometry& b) {
    BoxSeparation result;
    BestFace(a, b, result.faceA, result.separationA);
    if (result.separationA > kContactTolerance) return result;
    BestFace(b, a, result.faceB, result.separationB);
    if (result.separationB > kContactTolerance) return result;

    float best = -std::numeric_limits<float>::infinity();
    float bestDist = std::numeric_limits<float>::infinity();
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
            const float sep = b.MinProjection(m) - a.MaxProjection(m);
            const float dist = VMDot(m, startB - startA);
            if (sep > best - kContactTolerance && (sep >= best + kContactTolerance || dist <= bestDist)) {
                best = sep;
                bestDist = dist;
                result.edgeAxis = n;
                result.edgeA = i;
                result.edgeB = j;
            }
        }
    }
    result.edgeSeparation = best;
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
