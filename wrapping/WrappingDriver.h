// One complete non-rigid wrapping of the base mesh onto the scan, coarse to
// fine over the deformation-graph levels, synchronously on the caller's
// thread (the wrapping worker's). Everything it builds lives for one call.
//
// Input is in the normalised frame of the worker. zuveBasemesh validates it
// first (sizes, indices, finite coordinates, parameters that would divide by
// zero, build no graph, give the solver no iteration or allow no pair) and
// refuses bad input with a message.
//
// Failure: the result carries ok false and a message whenever the fit cannot
// give a trustworthy shape - invalid input, a non-finite influence weight, a
// solver failure, no pair between base and scan at any level, a non-finite
// result - and then holds no vertices, so the unchanged or a broken mesh is
// never taken for the answer.
//
// Cancelling: cancel is the run's stop request, read inside every stage that
// can run long (the graph construction, each level's start, the closest-point
// search, the problem's assembly, the solver's loops; see NonRigidIcp.h and
// SparseLMBackend.h). Once it reads true no further stage or level starts,
// the fit's callback hears no further shape (and onFinished, once it has been
// told the level count), and the result has cancelled set, ok false and no
// vertices: a cancelled run carries no fit. No stage of a cancelled run frees
// its large structures on the way out: the run hands them over once, at its
// return, together with the solver's blocks it kept (SparseLMBackend's large
// block pool), and they are freed after it has returned (Velm::releaseLater),
// so that the cancel does not wait for them; a run started after it finds the
// pool's kept blocks untouched by that release. The solve under way, if any,
// hands over its own arrays (SparseLMBackend.h).
#pragma once

#include "mesh/VCompressedRows.h"
#include "mesh/VPointOnTriangle.h"
#include "services/threads/CancelToken.h"
#include "wrapping/InputCheck.h"
#include "wrapping/NonRigidIcp.h"
#include "wrapping/WrappingStatistics.h"

#include <QString>
#include <QVector3D>
#include <QVector>

namespace DeformationGraphRoutine {
class DeformationGraphCreatorUpdateCallback;
class NodesCreator;
} // namespace DeformationGraphRoutine

namespace ICPRoutine {
class FindClosestPointsFunctor;
}

namespace Wrapping {

class OFNRRCallback;
class WrappingParameters;

struct WrappingResult
{
    bool ok = false;
    bool cancelled = false;
    QString error;
    QVector<QVector3D> vertices; // one per base vertex when ok, else empty
    WrappingStatistics statistics;
};

// The error a cancelled run carries.
QString cancelledMessage();

// Whether the input can be wrapped; refused with the reason when not.
InputCheck checkWrappingInput(const QVector<QVector3D>& baseVertices, const QVector<int>& baseTriangles,
                              const QVector<QVector3D>& scanVertices, const QVector<QVector3D>& scanNormals,
                              const QVector<int>& scanTriangles, const QVector<Velm::VPointOnTriangle>& basePoints,
                              const QVector<Velm::VPointOnTriangle>& scanPoints, const QVector<char>& exclusionFlags,
                              const WrappingParameters& parameters);

WrappingResult zuveBasemesh(const QVector<QVector3D>& baseVertices, const QVector<int>& baseTriangles,
                            const QVector<QVector3D>& scanVertices, const QVector<QVector3D>& scanNormals,
                            const QVector<int>& scanTriangles, const QVector<Velm::VPointOnTriangle>& basePoints,
                            const QVector<Velm::VPointOnTriangle>& scanPoints, const QVector<char>& exclusionFlags,
                            OFNRRCallback* callback,
                            DeformationGraphRoutine::DeformationGraphCreatorUpdateCallback* graphCallback,
                            const WrappingParameters* parameters,
                            const Velm::CancelToken& cancel = Velm::CancelToken());

// Builds the levels with the node creator (radii rMin .. rMax) and fits them
// coarsest first. nNodesToUse and minCosBetweenNormals are already in the
// creator and the closest-point step.
WrappingResult zuveBySubdivisions(const QVector<QVector3D>& restVertices, const QVector<QVector3D>& scanVertices,
                                  const QVector<QVector3D>& scanNormals, const ControlPoints& controls,
                                  DeformationGraphRoutine::NodesCreator* nodeCreator,
                                  ICPRoutine::FindClosestPointsFunctor* closestPoints,
                                  const WrappingParameters& parameters, float rMin, float rMax,
                                  DeformationGraphRoutine::DeformationGraphCreatorUpdateCallback* graphCallback,
                                  OFNRRCallback* callback, const Velm::CancelToken& cancel = Velm::CancelToken());

// Smoothness and control-point weights of level k of n (0 coarsest): the
// finest level uses the Min/Final values, the coarse ones lie on the line
// towards Max/Initial without reaching them.
void levelWeights(int k, int n, const WrappingParameters& parameters, float& smoothWeight, float& controlPointWeight);

// Appends three corner vertices and the weights u, v, 1 - u - v per point.
void pointsOnTrianglesToCornerWeights(const QVector<int>& triangleIndices,
                                      const QVector<Velm::VPointOnTriangle>& points, QVector<int>& cornerIndices,
                                      QVector<float>& cornerWeights);

// True at the first weight that is not finite; its place goes to the three
// pointers when all are given.
bool hasNonFiniteWeights(const QVector<Velm::VCompressedRows<float>>& vertexWeights, int* level, int* row, int* item);

} // namespace Wrapping
