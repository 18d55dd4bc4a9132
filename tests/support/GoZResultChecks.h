// Checks of a base mesh's GoZ file written back for the host, made on the bytes and
// against a brute-force distance to the scan's triangles, independent of the readers and
// the wrapping under test.
#pragma once

#include "tests/support/GoZFileBytes.h"

#include <QVector3D>
#include <QVector>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace testbytes {

constexpr std::int32_t kVerticesTag = 10001;
constexpr std::int32_t kFacesTag = 20001;

// The positions of a vertex chunk (header, then three floats per vertex).
inline QVector<QVector3D> positionsOf(const QByteArray& verticesChunk)
{
    QVector<QVector3D> points;
    const int count = int32At(verticesChunk, 8);
    for (int i = 0; i < count; ++i) {
        float xyz[3];
        std::memcpy(xyz, verticesChunk.constData() + 16 + 12 * i, 12);
        points.append(QVector3D(xyz[0], xyz[1], xyz[2]));
    }
    return points;
}

// The corners of every face of four slots, fanned into triangles (empty slots negative).
inline QVector<int> trianglesOf(const QByteArray& facesChunk)
{
    QVector<int> triangles;
    const int count = int32At(facesChunk, 8);
    for (int f = 0; f < count; ++f) {
        QVector<int> corners;
        for (int c = 0; c < 4; ++c) {
            const int index = int32At(facesChunk, 16 + 16 * f + 4 * c);
            if (index >= 0)
                corners.append(index);
        }
        for (int k = 1; k + 1 < corners.size(); ++k)
            triangles << corners[0] << corners[k] << corners[k + 1];
    }
    return triangles;
}

inline float distanceToSegment(const QVector3D& p, const QVector3D& a, const QVector3D& b)
{
    const QVector3D ab = b - a;
    const float t = std::clamp(QVector3D::dotProduct(p - a, ab) / std::max(ab.lengthSquared(), 1e-20f), 0.0f, 1.0f);
    return (p - (a + t * ab)).length();
}

// Inside the triangle's prism the distance to its plane, else to the nearest edge.
inline float distanceToTriangle(const QVector3D& p, const QVector3D& a, const QVector3D& b, const QVector3D& c)
{
    const QVector3D n = QVector3D::crossProduct(b - a, c - a);
    const bool inside = QVector3D::dotProduct(QVector3D::crossProduct(b - a, p - a), n) >= 0
                        && QVector3D::dotProduct(QVector3D::crossProduct(c - b, p - b), n) >= 0
                        && QVector3D::dotProduct(QVector3D::crossProduct(a - c, p - c), n) >= 0;
    if (inside && n.lengthSquared() > 0)
        return std::abs(QVector3D::dotProduct(p - a, n.normalized()));
    return std::min({distanceToSegment(p, a, b), distanceToSegment(p, b, c), distanceToSegment(p, c, a)});
}

inline float meanDistanceToSurface(const QVector<QVector3D>& points, const QVector<QVector3D>& vertices,
                                   const QVector<int>& triangles)
{
    double sum = 0.0;
    for (const QVector3D& p : points) {
        float best = std::numeric_limits<float>::max();
        for (int t = 0; t + 2 < triangles.size(); t += 3)
            best = std::min(best, distanceToTriangle(p, vertices[triangles[t]], vertices[triangles[t + 1]],
                                                     vertices[triangles[t + 2]]));
        sum += best;
    }
    return float(sum / points.size());
}

// The base file after a wrap against the file before: same chunks, only the positions
// changed, and those nearer to the scan's surface.
inline void expectWrappedWithOtherChunksAsRead(const QByteArray& before, const QByteArray& after,
                                               const QByteArray& scan)
{
    const auto chunksBefore = goZChunks(before);
    const auto chunksAfter = goZChunks(after);
    const auto scanChunks = goZChunks(scan);
    ASSERT_EQ(chunksAfter.keys(), chunksBefore.keys());
    ASSERT_TRUE(chunksBefore.contains(kVerticesTag) && chunksBefore.contains(kFacesTag));
    for (std::int32_t tag : chunksBefore.keys()) {
        if (tag != kVerticesTag) {
            EXPECT_EQ(chunksAfter[tag], chunksBefore[tag]) << "chunk " << tag;
        }
    }
    // The vertex chunk keeps its header and count; only the positions change.
    EXPECT_EQ(chunksAfter[kVerticesTag].left(16), chunksBefore[kVerticesTag].left(16));
    EXPECT_NE(chunksAfter[kVerticesTag], chunksBefore[kVerticesTag]);

    const QVector<QVector3D> scanVertices = positionsOf(scanChunks[kVerticesTag]);
    const QVector<int> scanTriangles = trianglesOf(scanChunks[kFacesTag]);
    const float distanceBefore =
        meanDistanceToSurface(positionsOf(chunksBefore[kVerticesTag]), scanVertices, scanTriangles);
    const float distanceAfter =
        meanDistanceToSurface(positionsOf(chunksAfter[kVerticesTag]), scanVertices, scanTriangles);
    EXPECT_GT(distanceBefore, 0.02f);
    EXPECT_LT(distanceAfter, 0.25f * distanceBefore);
}

} // namespace testbytes
