#include "wrapping/WrappingCallbackGraphCreation.h"

#include "ProgressRecorder.h"

#include <gtest/gtest.h>

#include <cmath>

using Wrapping::WrappingCallbackGraphCreation;

namespace {

// The bar position of one step, worked out directly: each of `levels` levels
// owns 100 / levels, node sampling its first half, weights its second half.
int expectedValue(int levels, int level, int phase, int total, int done)
{
    const double share = 100.0 / levels;
    return int(std::lround(share * level + share * 0.5 * phase + share * 0.5 * done / total));
}

} // namespace

TEST(WrappingCallbackGraphCreationTest, EachLevelFillsItsShareOncePerValue)
{
    ProgressRecorder recorder;
    WrappingCallbackGraphCreation callback;
    const int vertices = 50;
    callback.begin(3);
    callback.setLevel(0);
    callback.beginNodes(vertices);
    for (int v = 0; v < vertices; v += 3)
        callback.nodesProgress(v);
    callback.endNodes();
    const int nodeValues = recorder.values().size();
    callback.beginWeights(2 * vertices);
    for (int j = 0; j < 2 * vertices; ++j)
        callback.weightsProgress(j);
    callback.endWeights();
    callback.finish();

    const QVector<int> values = recorder.values();
    // Node phase of build level 0: from 1 up to at most 17; weights up to 33.
    EXPECT_EQ(values.first(), 1);
    EXPECT_LE(values[nodeValues - 1], 17);
    EXPECT_LE(values.last(), 33);
    for (int i = 1; i < values.size(); ++i)
        EXPECT_NE(values[i], values[i - 1]); // each value posted once
    QVector<int> expected;
    int last = 0;
    for (int v = 0; v < vertices; v += 3) {
        const int x = expectedValue(3, 0, 0, vertices, v);
        if (x != last)
            expected.append(x);
        last = x;
    }
    for (int j = 0; j < 2 * vertices; ++j) {
        const int x = expectedValue(3, 0, 1, 2 * vertices, j);
        if (x != last)
            expected.append(x);
        last = x;
    }
    EXPECT_EQ(values, expected);

    const QVector<ProgressRecord>& all = recorder.all();
    EXPECT_EQ(all.first().kind, ProgressRecord::Range);
    EXPECT_EQ(all.first().text, "Building nodes");
    EXPECT_EQ(all.first().b, 100);
    EXPECT_EQ(all[1].text, "Building nodes");
    EXPECT_EQ(all.last().kind, ProgressRecord::Finished);
}

TEST(WrappingCallbackGraphCreationTest, LaterLevelsStartAtTheirShare)
{
    WrappingCallbackGraphCreation callback;
    callback.begin(4);
    callback.setLevel(2);
    callback.beginWeights(10);
    callback.weightsProgress(5);
    EXPECT_EQ(callback.progressValue(), expectedValue(4, 2, 1, 10, 5));
    // Empty phases and zero levels stay at the start of the share.
    callback.beginNodes(0);
    callback.nodesProgress(0);
    EXPECT_EQ(callback.progressValue(), 50);
    WrappingCallbackGraphCreation none;
    none.begin(0);
    none.beginNodes(5);
    none.nodesProgress(3);
    EXPECT_EQ(none.progressValue(), 0);
}
