#pragma once
// Lattice deformation: carries the deformation of a set of reference vertices
// (the wrapped component of the base mesh) over to any other points. Each
// point moves by the kernel-weighted mean of the displacements of its k
// nearest reference vertices, the kernel radius being the distance of the
// farthest of them (LatticeFalloffKernel). With k = 1 every point moves by
// exactly the displacement of its nearest reference vertex.
//
// Contract: free functions over plain arrays; the result has one entry per
// point, in the order of the points. referenceDeformed holds the reference
// vertices after the deformation, index for index with referenceOriginal; a
// referenceDeformed shorter than referenceOriginal is refused (warning, the
// points are returned unmoved) instead of being read past. A tree handed in
// must have been built over referenceOriginal and stays the caller's; with
// none, one is built (leaf size 50) and destroyed at the end.
//
// Threads: re-entrant, no locks. The points are processed in parallel
// (OpenMP, one neighbour heap per thread, the calling thread one of the
// team); between its points the calling thread reports progress through the
// notify functions ("Lattice deformation...", range 0 to 100, each reached
// percent once in order, then finished), so it may run on a worker thread or
// on the GUI thread. The result does not depend on the number of threads.
//
// Cancelling: computeLatticeDeformation reads the run's token (any thread
// may cancel it) before the points and before each point; once it is set, no
// further point moves and the points still to do are skipped, no further
// percent is reported, and the result is not to be used.

#include "services/threads/CancelToken.h"

#include <QVector3D>
#include <QVector>

namespace KDTree {
class NodeBase;
}

namespace VelmPlugin {

QVector<QVector3D> computeLatticeDeformation(const QVector<QVector3D>& points,
                                             const QVector<QVector3D>& referenceOriginal,
                                             const QVector<QVector3D>& referenceDeformed, unsigned k,
                                             const KDTree::NodeBase* tree,
                                             const Velm::CancelToken& cancel = Velm::CancelToken());

// referenceDeformed[i] - referenceOriginal[i] for every i below the length
// of referenceOriginal (and of referenceDeformed, should it be shorter).
QVector<QVector3D> computeDisplacements(const QVector<QVector3D>& referenceOriginal,
                                        const QVector<QVector3D>& referenceDeformed);

// The variants below are kept for tools; no flow of the application calls them.

// Kernel-weighted mean displacement over a given neighbour list with the
// kernel radius fixed to radius; the zero vector for an empty list or a
// weight sum of 0. Indices outside the arrays are skipped.
QVector3D latticeDisplacement(const QVector3D& point, const QVector<int>& neighbourIndices,
                              const QVector<QVector3D>& referenceOriginal, const QVector<QVector3D>& displacements,
                              double radius);
// The zero vector for radius 0, latticeDisplacement otherwise.
QVector3D latticeDisplacementOrZero(const QVector3D& point, const QVector<int>& neighbourIndices,
                                    const QVector<QVector3D>& referenceOriginal,
                                    const QVector<QVector3D>& displacements, double radius);
// Each point moves by latticeDisplacement over the reference vertices
// strictly closer than radius; radius 0 returns the points unmoved. Reports
// the progress range and values, but not the end.
QVector<QVector3D> computeLatticeDeformationInRadius(const QVector<QVector3D>& points,
                                                     const QVector<QVector3D>& referenceOriginal,
                                                     const QVector<QVector3D>& referenceDeformed, double radius,
                                                     const KDTree::NodeBase* tree);
// The deformed vertices, except that every listed vertex is put back to its
// original position and moved by the kernel-weighted mean displacement of
// its k nearest unlisted vertices. A tree handed in must have been built over
// the unlisted vertices in ascending index order. Indices outside the arrays
// are ignored; vertices and deformedVertices must be equally long (otherwise
// the deformed vertices come back unchanged). No progress is reported.
QVector<QVector3D> computeLatticeDeformationForIndices(const QVector<QVector3D>& vertices,
                                                       const QVector<QVector3D>& deformedVertices,
                                                       const QVector<int>& indices, unsigned k,
                                                       const KDTree::NodeBase* tree);

} // namespace VelmPlugin
