/*
 * Turns the solver's current variables into a shape that can be shown. Each call unpacks the flat
 * variable array into a translation and a rotation per node, deforms the rest vertices with them,
 * moves the nodes, scales both lists and passes them to the progress callback. The mesh lists are
 * read through stored pointers at call time, so they must stay in place for as long as the solver
 * may call.
 */
#include "wrapping/OptimizationUpdateCallback.h"

#include "services/threads/CancelToken.h"
#include "wrapping/EmbeddedDeformation.h"
#include "wrapping/OFNRRCallback.h"

namespace Wrapping {

OptimizationUpdateCallback::OptimizationUpdateCallback(const Velm::VCompressedRows<int>* vertexNodes,
                                                       const Velm::VCompressedRows<float>* vertexWeights,
                                                       const QVector<QVector3D>* nodePositions,
                                                       const QVector<QVector3D>* restVertices, float scale,
                                                       OFNRRCallback* callback, const Velm::CancelToken& cancel)
    : vertexNodes(vertexNodes), vertexWeights(vertexWeights), nodePositions(nodePositions), restVertices(restVertices),
      scale(scale), callback(callback), cancel(cancel)
{}

void OptimizationUpdateCallback::operator()(const double* variables, int variableCount, int)
{
    // Deforming the whole mesh only to throw it away would cost a pass over
    // every vertex per solver iteration.
    if (!callback || cancel.isCancelled())
        return;
    QVector<QVector3D> translations, rotations;
    // Vertices need translations and rotations, while node positions need the translations alone.
    EmbeddedDeformation::variablesToNodeTransforms(variables, variableCount, translations, rotations);
    QVector<QVector3D> vertices = EmbeddedDeformation::deformVertices(*vertexNodes, *vertexWeights, *nodePositions,
                                                                      translations, rotations, *restVertices);
    QVector<QVector3D> nodes = EmbeddedDeformation::deformedNodePositions(translations, *nodePositions);
    // Vertices and nodes take the same factor, otherwise the nodes would drift off the mesh they
    // belong to.
    if (scale != 1.0f) {
        for (QVector3D& v : vertices)
            v *= scale;
        for (QVector3D& n : nodes)
            n *= scale;
    }
    callback->onIterationResult(vertices, nodes);
}

} // namespace Wrapping
