// Solver observer of one ICP iteration: turns the variables of every
// Levenberg-Marquardt iteration into the deformed base mesh and node
// positions and hands both to the wrapping's progress callback.
//
// Reads the level's lists through pointers it does not own; they must outlive
// the solve. Called on the solver's thread only. It cannot stop the solve and
// ignores the stop code. With no progress callback it computes nothing, and
// once the run's cancel reads true it hands out no
// further shape, so that a shown mesh stays as it was at the cancel.
#pragma once

#include "mesh/VCompressedRows.h"
#include "optimization/OptimizationUpdateFunctor.h"
#include "services/threads/CancelToken.h"

#include <QVector3D>
#include <QVector>

namespace Wrapping {

class OFNRRCallback;

class OptimizationUpdateCallback : public OptimizationFramework::OptimizationUpdateFunctor
{
public:
    OptimizationUpdateCallback(const Velm::VCompressedRows<int>* vertexNodes,
                               const Velm::VCompressedRows<float>* vertexWeights,
                               const QVector<QVector3D>* nodePositions, const QVector<QVector3D>* restVertices,
                               float scale, OFNRRCallback* callback,
                               const Velm::CancelToken& cancel = Velm::CancelToken());

    void operator()(const double* variables, int variableCount, int stopCode) override;

private:
    const Velm::VCompressedRows<int>* vertexNodes;
    const Velm::VCompressedRows<float>* vertexWeights;
    const QVector<QVector3D>* nodePositions;
    const QVector<QVector3D>* restVertices;
    float scale;
    OFNRRCallback* callback;
    Velm::CancelToken cancel;
};

} // namespace Wrapping
