#include "wrapping/NonRigidIcp.h"

#include <QtGlobal>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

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
        level.nodes, level.vertexNodes, level.vertexWeights, level.graph, level.rest, pairs, targets, normals, controls, variables,
        data, maxIterations, 0.1f, 1.0f, 1.0f, 10.0f, 1e-4f, false, pattern, nullptr);
    qInstallMessageHandler(nullptr);
    return outcome;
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
