#include "wrapping/NonRigidIcp.h"

#include "tests/support/WrapTestMeshes.h"
#include "tests/wrapping/CancellingKDTree.h"
#include "wrapping/EmbeddedDeformation.h"
#include "wrapping/FindClosestPointsFunctorWithFilteringHeuristics.h"
#include "wrapping/OFNRRCallback.h"
#include "wrapping/ProblemAssembly.h"

#include <QStringList>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <omp.h>

using Velm::VCompressedRows;

namespace {

// Two linked nodes, four vertices on a square, one control point on the
// triangle (0, 1, 2).
struct Level
{
    QVector<QVector3D> nodes{{0, 0, 0}, {1, 0, 0}};
    VCompressedRows<int> graph{QVector<int>{0, 1, 2}, QVector<int>{1, 0}};
    QVector<QVector3D> rest{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    VCompressedRows<int> vertexNodes{QVector<int>{0, 1, 2, 3, 4}, QVector<int>{0, 1, 0, 1}};
    VCompressedRows<float> vertexWeights{QVector<int>{0, 1, 2, 3, 4}, QVector<float>{1, 1, 1, 1}};
};

Wrapping::IcpOutcome solve(const Level& level, const Wrapping::ControlPoints& controls, QVector<double>& variables,
                           int maxIterations, const QVector<int>& pairs = {})
{
    // Pairs lift their vertices by 0.25 along z.
    QVector<QVector3D> targets, normals;
    for (int v : pairs) {
        targets.append(level.rest[v] + QVector3D(0, 0, 0.25f));
        normals.append(QVector3D(0, 0, 1));
    }
    QVector<double> data;
    SparseLMBackend::HessianPattern pattern;
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    const Wrapping::IcpOutcome outcome = Wrapping::solveIcpIteration(
        level.nodes, level.vertexNodes, level.vertexWeights, level.graph, level.rest, pairs, targets, normals, controls,
        variables, data, maxIterations, 0.1f, 1.0f, 1.0f, 10.0f, 1e-4f, false, pattern, nullptr);
    qInstallMessageHandler(nullptr);
    return outcome;
}

// A level with one node per vertex of an icosphere, linked along its edges;
// each vertex is moved by its own node and by its lowest-numbered neighbour's.
struct SphereLevel
{
    WrapTest::Mesh sphere;
    VCompressedRows<int> graph;
    VCompressedRows<int> vertexNodes;
    VCompressedRows<float> vertexWeights;
};

SphereLevel sphereLevel(int subdivisions, float ownWeight, float neighbourWeight)
{
    SphereLevel level;
    level.sphere = WrapTest::icosphere(subdivisions);
    const int n = level.sphere.vertices.size();
    QVector<QVector<int>> adjacent(n);
    for (int t = 0; t < level.sphere.triangles.size(); t += 3)
        for (int k = 0; k < 3; ++k) {
            const int a = level.sphere.triangles[t + k], b = level.sphere.triangles[t + (k + 1) % 3];
            if (!adjacent[a].contains(b))
                adjacent[a].append(b);
            if (!adjacent[b].contains(a))
                adjacent[b].append(a);
        }
    QVector<int> graphOffsets{0}, graphItems, influenceOffsets{0}, influenceNodes;
    QVector<float> influenceWeights;
    for (int i = 0; i < n; ++i) {
        std::sort(adjacent[i].begin(), adjacent[i].end());
        graphItems += adjacent[i];
        graphOffsets.append(graphItems.size());
        influenceNodes << i << adjacent[i].first();
        influenceWeights << ownWeight << neighbourWeight;
        influenceOffsets.append(influenceNodes.size());
    }
    level.graph = VCompressedRows<int>(graphOffsets, graphItems);
    level.vertexNodes = VCompressedRows<int>(influenceOffsets, influenceNodes);
    level.vertexWeights = VCompressedRows<float>(influenceOffsets, influenceWeights);
    return level;
}

// The level of a sphere subdivided three times, every vertex paired with its
// point of a bumpy ellipsoid.
struct PairedSphere
{
    SphereLevel level;
    QVector<int> sources;
    QVector<QVector3D> targets, normals;
};

PairedSphere pairedSphere()
{
    PairedSphere paired{sphereLevel(3, 0.7f, 0.3f), {}, {}, {}};
    const WrapTest::Mesh& sphere = paired.level.sphere;
    for (int i = 0; i < sphere.vertices.size(); ++i) {
        const QVector3D p = sphere.vertices[i];
        const float bump = 1.0f + 0.1f * std::sin(5.0f * p.x()) * std::cos(3.0f * p.y());
        paired.sources.append(i);
        paired.targets.append(QVector3D(1.15f * p.x(), 0.9f * p.y(), p.z()) * bump);
        paired.normals.append(QVector3D(p.x() / 1.15f, p.y() / 0.9f, p.z()).normalized());
    }
    return paired;
}

} // namespace

TEST(NonRigidIcp, ControlPointPullsTheLevelOntoItsTarget)
{
    Level level;
    Wrapping::ControlPoints controls{{0, 1, 2}, {0.2f, 0.3f, 0.5f}, {QVector3D(0.3f, 0.5f, 0.25f)}};
    QVector<double> variables(12, 0.0);
    const Wrapping::IcpOutcome outcome = solve(level, controls, variables, 50, {2, 3});
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    // At rest the point sits at (0.3, 0.5, 0); a common lift of 0.25 fits exactly.
    EXPECT_NEAR(variables[2], 0.25, 1e-3);
    EXPECT_NEAR(variables[8], 0.25, 1e-3);
}

TEST(NonRigidIcp, SolverFailureIsReportedAndVariablesStay)
{
    Level level;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Wrapping::ControlPoints controls{{0, 1, 2}, {0.2f, 0.3f, 0.5f}, {QVector3D(nan, 0, 0)}};
    QVector<double> variables{0.1, 0, 0, 0, 0, 0, -0.1, 0, 0, 0, 0, 0};
    const QVector<double> before = variables;
    const Wrapping::IcpOutcome outcome = solve(level, controls, variables, 10, {2, 3});
    EXPECT_FALSE(outcome.ok);
    EXPECT_FALSE(outcome.error.isEmpty());
    EXPECT_EQ(variables, before);
}

TEST(NonRigidIcp, ZeroIterationCapLeavesVariablesAlone)
{
    Level level;
    Wrapping::ControlPoints controls{{0, 1, 2}, {0.2f, 0.3f, 0.5f}, {QVector3D(0.3f, 0.5f, 0.25f)}};
    QVector<double> variables(12, 0.0);
    const Wrapping::IcpOutcome outcome = solve(level, controls, variables, 0);
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(variables, QVector<double>(12, 0.0));
}

TEST(NonRigidIcp, TooFewResidualsLeaveVariablesAloneInsteadOfFailing)
{
    // Two nodes with one link and one control point: 9 residuals for 12 variables.
    Level level;
    Wrapping::ControlPoints controls{{0, 1, 2}, {0.2f, 0.3f, 0.5f}, {QVector3D(0.3f, 0.5f, 0.25f)}};
    QVector<double> variables(12, 0.0);
    const Wrapping::IcpOutcome outcome = solve(level, controls, variables, 10);
    EXPECT_TRUE(outcome.ok) << outcome.error.toStdString();
    EXPECT_EQ(variables, QVector<double>(12, 0.0));
}

// A level the size of a small wrapping (642 nodes, one per vertex of an
// icosphere, each vertex also pulled by a neighbour's node), every vertex
// paired with a point of a bumpy ellipsoid: solved with the blocks
// evaluated and the systems factorised on one thread, as before threads
// came into the solve, and with the default threads. Both must take the
// same steps to the same shape, to rounding.
TEST(NonRigidIcp, ThreadedSolveGivesTheSingleThreadedShape)
{
    const PairedSphere paired = pairedSphere();
    const SphereLevel& level = paired.level;
    const WrapTest::Mesh& sphere = level.sphere;
    const int n = sphere.vertices.size();
    const QVector<int>& sources = paired.sources;
    const QVector<QVector3D>& targets = paired.targets;
    const QVector<QVector3D>& normals = paired.normals;
    const VCompressedRows<int>& graph = level.graph;
    const VCompressedRows<int>& vertexNodes = level.vertexNodes;
    const VCompressedRows<float>& vertexWeights = level.vertexWeights;

    auto solve = [&](const Wrapping::SolveThreading& threading, QVector<double>& variables) {
        variables.fill(0.0, 6 * n);
        QVector<double> data;
        SparseLMBackend::HessianPattern pattern;
        SparseLMBackend::SymbolicAnalysisCache cache;
        Wrapping::SolveRecord record;
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        const Wrapping::IcpOutcome outcome = Wrapping::solveIcpIteration(
            sphere.vertices, vertexNodes, vertexWeights, graph, sphere.vertices, sources, targets, normals,
            Wrapping::ControlPoints(), variables, data, 20, 0.1f, 1.0f, 0.05f, 10.0f, 1e-6f, false, pattern, nullptr,
            &record, nullptr, &cache, threading);
        qInstallMessageHandler(nullptr);
        EXPECT_TRUE(outcome.ok) << outcome.error.toStdString();
        return record;
    };
    QVector<double> single, threaded;
    const Wrapping::SolveRecord before = solve(Wrapping::SolveThreading{1, false, false}, single);
    const Wrapping::SolveRecord after = solve(Wrapping::SolveThreading(), threaded);
    EXPECT_GT(before.iterations, 1);
    EXPECT_EQ(after.iterations, before.iterations);
    EXPECT_EQ(after.stopReason, before.stopReason);
    QVector<QVector3D> translations, rotations, threadedTranslations, threadedRotations;
    EmbeddedDeformation::variablesToNodeTransforms(single, translations, rotations);
    EmbeddedDeformation::variablesToNodeTransforms(threaded, threadedTranslations, threadedRotations);
    const QVector<QVector3D> shape = EmbeddedDeformation::deformVertices(vertexNodes, vertexWeights, sphere.vertices,
                                                                         translations, rotations, sphere.vertices);
    const QVector<QVector3D> threadedShape = EmbeddedDeformation::deformVertices(
        vertexNodes, vertexWeights, sphere.vertices, threadedTranslations, threadedRotations, sphere.vertices);
    // The fit moved the shape well away from the sphere...
    float moved = 0.0f, apart = 0.0f;
    for (int i = 0; i < n; ++i) {
        moved = std::max(moved, (shape[i] - sphere.vertices[i]).length());
        apart = std::max(apart, (threadedShape[i] - shape[i]).length());
    }
    EXPECT_GT(moved, 0.05f);
    // ...and the two solves agree far inside 1e-4 of the bounding-box diagonal.
    EXPECT_LT(apart, 1e-6f * WrapTest::diagonal(shape));
}

// Two rounds on one level, as the ICP runs them: the second with other
// pairs. Smoothness blocks built once for the level and handed to each
// round must give exactly what blocks built afresh in every round give,
// and blocks made for another weight must not be taken.
TEST(NonRigidIcp, LevelSmoothnessBlocksGiveTheFreshlyBuiltAnswer)
{
    const SphereLevel sphereGraph = sphereLevel(2, 0.6f, 0.4f);
    const WrapTest::Mesh& sphere = sphereGraph.sphere;
    const int n = sphere.vertices.size();
    const VCompressedRows<int>& graph = sphereGraph.graph;
    const VCompressedRows<int>& vertexNodes = sphereGraph.vertexNodes;
    const VCompressedRows<float>& vertexWeights = sphereGraph.vertexWeights;
    const Wrapping::ControlPoints controls{{0, 1, 2}, {0.2f, 0.3f, 0.5f}, {QVector3D(0.1f, 0.2f, 1.3f)}};
    // Round r pairs every (r + 2)-th vertex with a point of a stretched sphere.
    auto pairsOf = [&](int r, QVector<int>& sources, QVector<QVector3D>& targets, QVector<QVector3D>& normals) {
        sources.clear();
        targets.clear();
        normals.clear();
        for (int i = r; i < n; i += r + 2) {
            const QVector3D p = sphere.vertices[i];
            sources.append(i);
            targets.append(QVector3D(1.2f * p.x(), p.y(), 0.85f * p.z()));
            normals.append(QVector3D(p.x() / 1.2f, p.y(), p.z() / 0.85f).normalized());
        }
    };
    auto run = [&](Wrapping::SmoothnessBlocks* smoothness) {
        QVector<double> variables(6 * n, 0.0), data;
        SparseLMBackend::HessianPattern pattern;
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        for (int r = 0; r < 2; ++r) {
            QVector<int> sources;
            QVector<QVector3D> targets, normals;
            pairsOf(r, sources, targets, normals);
            const Wrapping::IcpOutcome outcome = Wrapping::solveIcpIteration(
                sphere.vertices, vertexNodes, vertexWeights, graph, sphere.vertices, sources, targets, normals,
                controls, variables, data, 15, 0.1f, 1.0f, 0.5f, 10.0f, 1e-6f, false, pattern, nullptr, nullptr,
                nullptr, nullptr, Wrapping::SolveThreading{1, false, false}, smoothness);
            EXPECT_TRUE(outcome.ok) << outcome.error.toStdString();
        }
        qInstallMessageHandler(nullptr);
        return variables;
    };
    const QVector<double> fresh = run(nullptr);
    Wrapping::SmoothnessBlocks level;
    Wrapping::buildSmoothnessBlocks(graph, sphere.vertices, 0.5f, level);
    EXPECT_EQ(level.blocks.size(), graph.items.size());
    EXPECT_EQ(run(&level), fresh);
    EXPECT_EQ(level.blockCount(), graph.items.size()); // the smoothness blocks stay, once
    // Blocks of another weight would pull the shape back harder: not taken.
    Wrapping::SmoothnessBlocks stiffer;
    Wrapping::buildSmoothnessBlocks(graph, sphere.vertices, 50.0f, stiffer);
    EXPECT_EQ(run(&stiffer), fresh);
    EXPECT_GT(*std::max_element(fresh.begin(), fresh.end()), 0.01); // the rounds did move the level
}

// The iterative step solve of large levels, forced onto a small one by a
// minimum of one unknown, fits the shape the factorised solve fits, within
// its tolerance.
TEST(NonRigidIcp, IterativeStepsGiveTheFactorisedShape)
{
    const PairedSphere paired = pairedSphere();
    const SphereLevel& level = paired.level;
    const WrapTest::Mesh& sphere = level.sphere;
    const int n = sphere.vertices.size();
    const QVector<int>& sources = paired.sources;
    const QVector<QVector3D>& targets = paired.targets;
    const QVector<QVector3D>& normals = paired.normals;
    auto shapeOf = [&](const SparseLMBackend::IterativeStepSolve* stepSolve, Wrapping::SolveRecord& record) {
        QVector<double> variables(6 * n, 0.0), data;
        SparseLMBackend::HessianPattern pattern;
        SparseLMBackend::SymbolicAnalysisCache cache;
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        const Wrapping::IcpOutcome outcome = Wrapping::solveIcpIteration(
            sphere.vertices, level.vertexNodes, level.vertexWeights, level.graph, sphere.vertices, sources, targets,
            normals, Wrapping::ControlPoints(), variables, data, 50, 0.1f, 1.0f, 0.05f, 10.0f, 1e-6f, false, pattern,
            nullptr, &record, nullptr, &cache, Wrapping::SolveThreading(), nullptr, stepSolve);
        qInstallMessageHandler(nullptr);
        EXPECT_TRUE(outcome.ok) << outcome.error.toStdString();
        QVector<QVector3D> translations, rotations;
        EmbeddedDeformation::variablesToNodeTransforms(variables, translations, rotations);
        return EmbeddedDeformation::deformVertices(level.vertexNodes, level.vertexWeights, sphere.vertices,
                                                   translations, rotations, sphere.vertices);
    };
    Wrapping::SolveRecord factorisedRecord;
    const QVector<QVector3D> factorised = shapeOf(nullptr, factorisedRecord);
    EXPECT_EQ(factorisedRecord.iterativeIterations, 0);
    const float diagonal = WrapTest::diagonal(factorised);
    float moved = 0.0f;
    for (int i = 0; i < n; ++i)
        moved = std::max(moved, (factorised[i] - sphere.vertices[i]).length());
    EXPECT_GT(moved, 0.05f);
    // The wrapping's own steps, which also end on the model's decrease, and
    // steps solved to a tight residual alone.
    struct Case
    {
        double tolerance, modelTolerance;
    };
    for (const Case& c : {Case{1e-3, Wrapping::iterativeStepModelTolerance}, Case{1e-8, 0.0}}) {
        const double tolerance = c.tolerance;
        SparseLMBackend::IterativeStepSolve stepSolve = Wrapping::defaultStepSolve();
        stepSolve.minimumUnknowns = 1;
        stepSolve.tolerance = tolerance;
        stepSolve.modelTolerance = c.modelTolerance;
        Wrapping::SolveRecord record;
        const QVector<QVector3D> iterative = shapeOf(&stepSolve, record);
        EXPECT_GT(record.iterativeIterations, 0);
        float apart = 0.0f;
        for (int i = 0; i < n; ++i)
            apart = std::max(apart, (iterative[i] - factorised[i]).length());
        EXPECT_LT(apart, float(tolerance) * diagonal + 1e-6f * diagonal) << tolerance;
    }
}

namespace {

// Writes down the level's reports.
class LevelRecorder : public Wrapping::OFNRRCallback
{
public:
    QStringList calls;
    void onIterationResult(const QVector<QVector3D>&, const QVector<QVector3D>&) override
    {
        calls << "onIterationResult";
    }
    void onSubdivisionResult(const QVector<QVector3D>&, const QVector<QVector3D>&) override
    {
        calls << "onSubdivisionResult";
    }
    void setSubdivisionCount(int) override {}
    void setSubdivisionIndex(int) override {}
    void setIcpIterationCount(int m) override { calls << QString("setIcpIterationCount %1").arg(m); }
    void setIcpIterationIndex(int i) override { calls << QString("setIcpIterationIndex %1").arg(i); }
    void setOptimizationIterationCount(int) override { calls << "setOptimizationIterationCount"; }
    void onIcpIterationFinished() override { calls << "onIcpIterationFinished"; }
    void onFinished() override { calls << "onFinished"; }
};

} // namespace

// A cancel during the closest-point search of a round (at the n-th query of the
// scan's tree) ends the search within a query per thread and the level with it: no
// solve starts, no shape is reported, and the level keeps its start.
TEST(NonRigidIcp, ACancelDuringTheClosestPointSearchEndsTheLevelBeforeAnySolve)
{
    const SphereLevel level = sphereLevel(3, 0.7f, 0.3f);
    const QVector<QVector3D>& rest = level.sphere.vertices;
    const WrapTest::Mesh scan =
        WrapTest::mapped(level.sphere, [](const QVector3D& v) { return v * QVector3D(1.15f, 0.9f, 1.0f); });
    Wrapping::IcpSettings settings;
    settings.nICPIterations = 2;
    const int cancelAt = 20;
    WrapTest::CancellingKDTree tree(scan.vertices, cancelAt, settings.cancel);
    Wrapping::FindClosestPointsFunctorWithFilteringHeuristics closest(
        &tree, WrapTest::normals(scan), level.sphere.triangles, {}, -1.0f, settings.cancel);
    QVector<QVector3D> current = rest;
    QVector<QVector3D> translations(rest.size()), rotations(rest.size());
    LevelRecorder recorder;
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    const Wrapping::IcpOutcome outcome = Wrapping::runNonRigidIcp(
        Wrapping::ControlPoints(), level.vertexNodes, level.vertexWeights, level.graph, rest, rest, scan.vertices,
        WrapTest::normals(scan), &closest, settings, current, translations, rotations, &recorder);
    qInstallMessageHandler(nullptr);
    EXPECT_TRUE(outcome.ok);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_LE(tree.queries(), cancelAt + omp_get_max_threads());
    EXPECT_EQ(recorder.calls, (QStringList{"setIcpIterationCount 2", "setIcpIterationIndex 0"}));
    EXPECT_EQ(current, rest);
    EXPECT_EQ(translations, QVector<QVector3D>(rest.size()));
}
