// The alignment of the base mesh onto the scan from corresponding points,
// checked against transforms built by hand.
#include "modules/wrapping/WrappingAlignment.h"

#include <QQuaternion>

#include <cmath>

#include <gtest/gtest.h>

namespace {

// The five points do not lie in one plane and reach different distances along the axes, so a map
// that swaps or mirrors axes moves at least one of them elsewhere.
const QVector<QVector3D> kBase{{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, 3}, {1, 1, 1}};

QVector<QVector3D> mapped(const QMatrix4x4& m, const QVector<QVector3D>& points)
{
    QVector<QVector3D> out;
    for (const QVector3D& p : points)
        out << m.map(p);
    return out;
}

// Compares what the matrices do to points instead of their elements. The extra point (5, -3, 2)
// lies outside the base points, so an error that grows with distance shows there; each point may
// be off by less than 1e-4 units.
void expectSameMap(const QMatrix4x4& actual, const QMatrix4x4& expected)
{
    for (const QVector3D& p : kBase + QVector<QVector3D>{{5, -3, 2}})
        EXPECT_LT((actual.map(p) - expected.map(p)).length(), 1e-4f) << p.x() << " " << p.y() << " " << p.z();
}

} // namespace

TEST(WrappingAlignment, RecoversTheTransformThePointsWereMovedBy)
{
    const QQuaternion rotation = QQuaternion::fromAxisAndAngle(QVector3D(1, 2, 3).normalized(), 50.0f);
    const QVector3D translation(4, -2, 7);
    const float scale = 1.7f;
    // QMatrix4x4 multiplies each call on the right, so the last one acts on the point first: rigid
    // gives R p + t and similar gives R (s p) + t, with the translation left unscaled.
    QMatrix4x4 rigid;
    rigid.translate(translation);
    rigid.rotate(rotation);
    QMatrix4x4 similar = rigid;
    similar.scale(scale);
    QMatrix4x4 scaleOnly;
    scaleOnly.scale(scale);

    struct Case
    {
        const char* name;
        bool rigid;
        bool scale;
        QMatrix4x4 movedBy;
        QMatrix4x4 expected;
    };
    const Case cases[] = {
        {"rigid", true, false, rigid, rigid},
        {"rigid and scale", true, true, similar, similar},
        // The fitted rotation and translation are dropped: only s p.
        {"scale alone", false, true, similar, scaleOnly},
    };
    for (const Case& c : cases) {
        // The failure text of expectSameMap holds only the point, so the trace adds which case it
        // came from.
        SCOPED_TRACE(c.name);
        const Wrapping::AlignmentFit fit = Wrapping::fitAlignment(kBase, mapped(c.movedBy, kBase), c.rigid, c.scale);
        ASSERT_TRUE(fit.ok);
        expectSameMap(fit.transform, c.expected);
    }
}

TEST(WrappingAlignment, NothingToFitGivesTheIdentity)
{
    // The constructor takes its values row by row: this doubles each point and adds 1 to each
    // coordinate, so (1, 0, 0) becomes (3, 1, 1). A fit made from these pairs by mistake would not
    // be the identity.
    const QVector<QVector3D> moved = mapped(QMatrix4x4(2, 0, 0, 1, 0, 2, 0, 1, 0, 0, 2, 1, 0, 0, 0, 1), kBase);
    struct Case
    {
        const char* name;
        QVector<QVector3D> base, scan;
        bool rigid, scale;
    };
    // Having nothing to fit counts as success, unlike the refused inputs of the next test: no part
    // is asked for, there are fewer than three pairs, or five points face four.
    const Case cases[] = {
        {"no button", kBase, moved, false, false},
        {"two pairs", kBase.mid(0, 2), moved.mid(0, 2), true, true},
        {"unequal lists", kBase, moved.mid(0, 4), true, false},
    };
    for (const Case& c : cases) {
        const Wrapping::AlignmentFit fit = Wrapping::fitAlignment(c.base, c.scan, c.rigid, c.scale);
        EXPECT_TRUE(fit.ok) << c.name;
        EXPECT_TRUE(fit.transform.isIdentity()) << c.name;
    }
}

TEST(WrappingAlignment, PointsThatDoNotDetermineAFitAreRefused)
{
    // Turning about the line leaves its points in place, so they cannot fix a rotation. The
    // scale-only case is refused as well.
    const QVector<QVector3D> line{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
    const QVector<QVector3D> same(4, QVector3D(1, 2, 3));
    // Three points against three pass the checks on count and equal length, which leaves the NaN
    // as the reason for the refusal.
    const QVector<QVector3D> withNan{{0, 0, 0}, {1, 0, 0}, {0, std::nanf(""), 0}};
    struct Case
    {
        const char* name;
        QVector<QVector3D> base, scan;
        bool rigid, scale;
    };
    const Case cases[] = {
        {"collinear, rigid", line, line, true, false},
        {"collinear, scale", line, line, false, true},
        {"coincident base points", same, kBase.mid(0, 4), true, true},
        {"coincident scan points", kBase.mid(0, 4), same, false, true},
        {"not a number", withNan, kBase.mid(0, 3), true, false},
    };
    for (const Case& c : cases) {
        const Wrapping::AlignmentFit fit = Wrapping::fitAlignment(c.base, c.scan, c.rigid, c.scale);
        EXPECT_FALSE(fit.ok) << c.name;
        EXPECT_FALSE(fit.error.isEmpty()) << c.name;
        EXPECT_TRUE(fit.transform.isIdentity()) << c.name;
    }
}
