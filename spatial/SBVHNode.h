#pragma once
// Nodes of the closest-point hierarchy: inner nodes split their box with an
// axis-aligned plane (children's boxes are the parent box cut at the plane),
// leaves list triangle indices; a triangle crossing a plane is listed on both
// sides. Triangle t has the corners vertices[triangleIndices[3t + k]].
//
// Ownership: an inner node owns and deletes its children; the root belongs
// to SBVH::SBVHTree (or whoever built it). Queries are const and keep their
// state in the caller's variables, so several threads may query at once.

#include "spatial/SBVHBox.h"

#include <QVector3D>
#include <QVector>

namespace SBVH {

class SBVHLeaf;
class SBVHNonLeaf;

struct SBVHLeafLink
{
    SBVHLeaf* leaf = nullptr;
    SBVHNonLeaf* parent = nullptr; // null for a root leaf
};

class SBVHNode
{
public:
    explicit SBVHNode(const SBVHBox& box) : box(box), bounds(box) {}
    virtual ~SBVHNode() = default;
    SBVHNode(const SBVHNode&) = delete;
    SBVHNode& operator=(const SBVHNode&) = delete;

    // Triangles of the leaves whose boxes overlap the query box (may repeat).
    virtual QVector<int> trianglesInBox(const SBVHBox& queryBox) const = 0;
    // Triangles of the leaf reached by always taking the child whose box
    // centre is nearer.
    virtual QVector<int> nearestLeafTriangles(const QVector3D& point) const = 0;
    // Lowers bestDistance (Euclidean, shared by the whole descent) and moves
    // closest when a triangle of this subtree is strictly nearer; returns the
    // triangle that last did so, -1 when none did.
    virtual int findClosestPoint(const QVector3D& point, const QVector<QVector3D>& vertices,
                                 const QVector<int>& triangleIndices, float& bestDistance,
                                 QVector3D& closest) const = 0;
    // Appends every leaf, depth first, lower side first.
    virtual void collectLeaves(QVector<SBVHLeafLink>& links, SBVHNonLeaf* parent) = 0;

    SBVHBox box;
    // The part of box that the subtree's triangles occupy (box itself unless
    // a builder narrowed it; empty when no finite triangle reaches the box).
    // Queries skip a subtree whose bounds lie beyond the best distance found.
    SBVHBox bounds;

    // True when no point of the bounds can be nearer than bestDistance. A
    // small slack keeps boxes whose distance merely rounds above it.
    static bool isBeyond(const SBVHBox& bounds, const QVector3D& point, float bestDistance)
    {
        if (bounds.empty)
            return true;
        float squared = 0.0f;
        for (int i = 0; i < 3; ++i) {
            const float below = bounds.min[i] - point[i];
            const float above = point[i] - bounds.max[i];
            const float gap = below > 0.0f ? below : (above > 0.0f ? above : 0.0f);
            squared += gap * gap;
        }
        return squared > bestDistance * bestDistance * 1.0001f;
    }
};

} // namespace SBVH
