/*
 * Turns a decoded mesh record into flat polygon arrays and builds the geometry object from them.
 * The conversion first compares the chunk sizes with the counts, then walks vertices and faces,
 * refusing the record at the first inconsistency. Later indexing relies on those size checks. The
 * arrays are gathered in a local and handed over only when everything has passed, so a refusal
 * leaves the caller's mesh unchanged.
 */
#include "exchange/GoZMeshConversion.h"

#include "mesh/GoZMeshData.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

bool refuse(QString& message, const QString& detail)
{
    message = QStringLiteral("Mesh file is corrupted: ") + detail;
    return false;
}

} // namespace

bool convertGoZRecord(const GoZMeshData& record, GoZMeshArrays& mesh, QString& message)
{
    // Widened to 64 bits so that products such as 3 * vertexCount cannot overflow before they are
    // compared with the chunk sizes.
    const qint64 vertexCount = record.vertexCount;
    const qint64 faceCount = record.faceCount;
    if (vertexCount < 0 || faceCount < 0)
        return refuse(message, QStringLiteral("negative count"));
    if (qint64(record.vertices.size()) != 3 * vertexCount)
        return refuse(message, QStringLiteral("vertex chunk does not match the vertex count"));
    const int cornerSlots = goZIndicesPerFace(record.faceTag);
    // A layout without corner slots is tolerated only when there are no faces; such a record is
    // still refused further down for having no triangle.
    if (faceCount > 0 && cornerSlots == 0)
        return refuse(message, QStringLiteral("unknown face layout %1").arg(record.faceTag));
    if (qint64(record.faces.size()) != cornerSlots * faceCount)
        return refuse(message, QStringLiteral("face chunk does not match the face count"));
    const bool hasUvs = !record.uvs.empty();
    const int uvFloats = hasUvs ? goZUvsPerFace(record.uvTag) : 0;
    if (hasUvs && (uvFloats == 0 || qint64(record.uvs.size()) != uvFloats * faceCount))
        return refuse(message, QStringLiteral("texture coordinates do not match the face count"));
    const bool hasValues = !record.values30002.empty();
    if (hasValues && qint64(record.values30002.size()) != vertexCount)
        return refuse(message, QStringLiteral("mask chunk does not match the vertex count"));
    const bool hasPolygroups = !record.polygroups.empty();
    if (hasPolygroups && qint64(record.polygroups.size()) != faceCount)
        return refuse(message, QStringLiteral("polygroup chunk does not match the face count"));

    GoZMeshArrays out;
    out.vertices.reserve(int(vertexCount));
    out.vertexValues.reserve(int(vertexCount));
    for (qint64 i = 0; i < vertexCount; ++i) {
        const float* p = record.vertices.data() + 3 * i;
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
            return refuse(message, QStringLiteral("vertex %1 is not a finite position").arg(i));
        out.vertices.append(QVector3D(p[0], p[1], p[2]));
        out.vertexValues.append(hasValues ? float(record.values30002[i]) : kUnmaskedVertexValue);
    }

    out.polygonStarts.reserve(int(faceCount) + 1);
    out.polygonStarts.append(0);
    QSet<int> knownPolygroups;
    for (qint64 f = 0; f < faceCount; ++f) {
        int corners = 0;
        bool flagged = false;
        for (int c = 0; c < cornerSlots; ++c) {
            const int n = record.faces[cornerSlots * f + c];
            // A negative index marks an unused slot. In a four-slot layout, 5, 6, 7, -1 gives a
            // polygon of three corners.
            if (n < 0)
                continue;
            if (n >= vertexCount)
                return refuse(message, QStringLiteral("face %1 uses vertex %2 of %3").arg(f).arg(n).arg(vertexCount));
            // One corner below the limit flags the whole polygon. The range check above must come
            // first, because n indexes the vertex values here.
            flagged = flagged || out.vertexValues[n] < kMaskedVertexLimit;
            out.polygonVertexIndices.append(n);
            ++corners;
            if (hasUvs) {
                // A three-float-pair layout has no coordinate for a fourth corner.
                if (2 * c + 1 >= uvFloats)
                    return refuse(message, QStringLiteral("face %1 has a corner without texture coordinate").arg(f));
                // Addressed by slot, not by corners kept so far, so a skipped slot also skips its
                // pair. With 8 floats per face, slot 1 of face 2 reads floats 18 and 19.
                const qint64 at = uvFloats * f + 2 * c;
                out.texCoords.append(QVector2D(record.uvs[at], record.uvs[at + 1]));
            }
        }
        out.polygonSizes.append(corners);
        // The running corner total is both the end of this polygon and the start of the next:
        // sizes 4 and 3 give starts 0, 4, 7.
        out.polygonStarts.append(out.polygonVertexIndices.size());
        // Stored numbers are shifted down by one, and -1 stands for every polygon when the record
        // has no polygroup chunk.
        const int polygroup = hasPolygroups ? int(record.polygroups[f]) - 1 : -1;
        out.polygroupIndices.append(polygroup);
        if (hasPolygroups && !knownPolygroups.contains(polygroup)) {
            knownPolygroups.insert(polygroup);
            // Names follow first appearance and are not indexed by polygroup. Stored values 5, 2,
            // 5 give indices 4, 1, 4 and the names "4", "1".
            out.polygroupNames.append(QString::number(polygroup));
        }
        out.flaggedPolygons.append(flagged);
    }
    // Nothing downstream can fit, show or pick a mesh without a single triangle.
    const bool anyTriangle =
        std::any_of(out.polygonSizes.cbegin(), out.polygonSizes.cend(), [](int size) { return size >= 3; });
    // This also refuses a record without faces, since the search over an empty list finds nothing.
    if (!anyTriangle)
        return refuse(message, QStringLiteral("no polygon with three corners"));
    if (hasUvs) {
        // Each corner got its own coordinate in the face loop, in corner order, so corner i simply
        // uses coordinate i. Without texture data both lists stay empty.
        out.polygonTexCoordIndices.reserve(out.polygonVertexIndices.size());
        for (int corner = 0; corner < out.polygonVertexIndices.size(); ++corner)
            out.polygonTexCoordIndices.append(corner);
    }
    out.materialIndices = QVector<int>(int(faceCount), 0);
    mesh = out;
    return true;
}

// The vertex values and polygon flags are not passed on to the geometry, so a caller that needs
// them must keep the arrays.
std::unique_ptr<GeometryStack2::GeomStackTriangulated> makeGoZMesh(const GoZMeshArrays& mesh)
{
    return std::make_unique<GeometryStack2::GeomStackTriangulated>(
        mesh.vertices, mesh.polygonVertexIndices, mesh.polygonSizes, mesh.polygonStarts, mesh.texCoords,
        mesh.polygonTexCoordIndices, QVector<QVector3D>(), mesh.polygroupIndices, mesh.polygroupNames,
        mesh.materialIndices, QVector<QString>(), QString());
}
