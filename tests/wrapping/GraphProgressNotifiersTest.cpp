/*
 * Checks how two notifiers turn work counts into percentages, reading back what they post through
 * a ProgressRecorder. The graph callback gives a level an equal share of 0..100 and splits it at a
 * middle, nodes before and weights after, so the calls run begin, setLevel, then the two phases.
 * The simple notifier maps one phase onto a given part of the bar. Neither posts a percentage
 * again when it equals the last one, so the expected record counts are exact.
 */
#include "wrapping/ProgressNotifierDeformationGraphCreatorUpdateCallback.h"
#include "wrapping/SimpleProgressBarNotifier.h"

#include "ProgressRecorder.h"

#include <gtest/gtest.h>

using Wrapping::ProgressNotifierDeformationGraphCreatorUpdateCallback;

TEST(ProgressNotifierDeformationGraphCreatorUpdateCallbackTest, LevelSharesAndTexts)
{
    ProgressNotifierDeformationGraphCreatorUpdateCallback callback;
    callback.begin(4);
    callback.setLevel(1);
    // Level 1 of 4 owns 25..50. The middle, 37.5, is truncated, which leaves 12 points for the
    // nodes and 13 for the weights.
    EXPECT_EQ(callback.levelStartPercent(), 25);
    EXPECT_EQ(callback.levelMiddlePercent(), 37);
    EXPECT_EQ(callback.levelEndPercent(), 50);

    ProgressRecorder recorder;
    callback.beginNodes(10);
    for (int v : {0, 4, 5, 9})
        callback.nodesProgress(v);
    callback.endNodes();
    callback.beginWeights(20);
    // Only 0 and 10 are reported here: 13 / 20 * 10 + 37 is 43.5, posted as 43.
    for (int j = 0; j < 20; j += 10)
        callback.weightsProgress(j);
    callback.finish();

    const QString nodes = "Initialize subdivision nodes 2 / 4 ...";
    const QString weights = "Initialize subdivision weights 2 / 4 ...";
    const QVector<ProgressRecord>& r = recorder.all();
    ASSERT_EQ(r.size(), 9);
    EXPECT_EQ(r[0].kind, ProgressRecord::Range);
    EXPECT_EQ(r[0].text, nodes);
    // Nodes fill 25..37: 12 / 10 * done + 25, truncated, each value once.
    EXPECT_EQ((QVector<int>{r[1].a, r[2].a, r[3].a, r[4].a}), (QVector<int>{25, 29, 31, 35}));
    EXPECT_EQ(r[4].text, nodes);
    EXPECT_EQ(r[5].a, 37); // endNodes posts the middle
    EXPECT_EQ(r[6].kind, ProgressRecord::Range);
    EXPECT_EQ(r[6].text, weights);
    // Weights start at the middle: done 0 gives 37 again and is not posted.
    EXPECT_EQ(r[7].a, 43);
    EXPECT_EQ(r[7].text, weights);
    EXPECT_EQ(r[8].kind, ProgressRecord::Finished);
}

TEST(ProgressNotifierDeformationGraphCreatorUpdateCallbackTest, EmptyPhasesAndNoLevelsPostTheStart)
{
    ProgressRecorder recorder;
    ProgressNotifierDeformationGraphCreatorUpdateCallback callback;
    // A count of zero must not be divided by: progress 3 of 0 nodes still gives 0.
    callback.begin(0);
    callback.setLevel(0);
    callback.beginNodes(0);
    callback.nodesProgress(3);
    EXPECT_EQ(callback.levelEndPercent(), 0);
    const QVector<int> values = recorder.values();
    for (int v : values)
        EXPECT_EQ(v, 0);
}

TEST(SimpleProgressBarNotifierTest, PlacesThePhaseInsideItsRange)
{
    ProgressRecorder recorder;
    Notifier::SimpleProgressBarNotifier notifier("Sampling", 20, 60);
    // The percentage is 20 + 40 * done / 10, so 0, 5 and 9 give 20, 40 and 56; the repeated 5 adds
    // no record.
    notifier.start(10);
    notifier.progress(5);
    notifier.progress(5);
    notifier.progress(9);
    notifier.finish();
    const QVector<ProgressRecord>& r = recorder.all();
    ASSERT_EQ(r.size(), 5);
    EXPECT_EQ(r[0].kind, ProgressRecord::Range);
    EXPECT_EQ(r[0].a, 0);
    EXPECT_EQ(r[0].b, 100);
    EXPECT_EQ(r[1].a, 20);
    EXPECT_EQ(r[2].a, 40);
    EXPECT_EQ(r[3].a, 56);
    EXPECT_EQ(r[3].text, QString("Sampling"));
    EXPECT_EQ(r[4].kind, ProgressRecord::Finished);

    Notifier::SimpleProgressBarNotifier empty("Empty", 10, 30);
    empty.start(0);
    empty.progress(4);
    EXPECT_EQ(recorder.values().last(), 10);
}
