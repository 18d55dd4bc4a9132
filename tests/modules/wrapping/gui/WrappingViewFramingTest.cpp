// The wrapping view on a base mesh of two components of which one is chosen: Fit to
// View frames the chosen component where the alignment places it, together with the
// scan, and the hidden component is not there for the mouse either.
#include "WrappingPageTestSupport.h"

#include "gl/VContextNavigation2WithGeom.h"

using namespace WrappingPageTest;

namespace {

constexpr int kFramingGrid = 4;

// Grid k of PageTest::separateGrids(2, kFramingGrid) spans x from k * 5 - 2 to
// k * 5 + 2 and y from 0 to 4, in z = 0.
QVector<QVector3D> gridCorners(int k)
{
    const float x0 = float(k * (kFramingGrid + 1)) - kFramingGrid / 2.0f;
    return {QVector3D(x0, 0, 0), QVector3D(x0 + kFramingGrid, 0, 0), QVector3D(x0, kFramingGrid, 0),
            QVector3D(x0 + kFramingGrid, kFramingGrid, 0)};
}

class WrappingViewFraming : public Page
{
protected:
    // Two grids, the second chosen; the scan is a grid of the same size lying on it.
    void buildWithSecondGridChosen()
    {
        GeometryStack2::GeomStackTriangulated scanGrid = PageTest::separateGrids(1, kFramingGrid);
        for (QVector3D& v : scanGrid.vertices)
            v += PageTest::gridCentre(1, kFramingGrid) - PageTest::gridCentre(0, kFramingGrid);
        const GeometryStack2::GeomStackTriangulated scanMesh(scanGrid.vertices, scanGrid.polygonVertexIndices,
                                                             scanGrid.polygonSizes, scanGrid.polygonStarts, {}, {}, {},
                                                             {}, {}, {}, {}, QString());
        const int perGrid = kFramingGrid * kFramingGrid;
        QVector<bool> second(2 * perGrid, false);
        for (int p = perGrid; p < 2 * perGrid; ++p)
            second[p] = true;
        build(PageTest::separateGrids(2, kFramingGrid), scanMesh, {}, {}, {}, second);
    }

    static QVector3D centreOf(const QVector<QVector3D>& points)
    {
        QVector3D low = points[0];
        QVector3D high = points[0];
        for (const QVector3D& p : points)
            for (int k = 0; k < 3; ++k) {
                low[k] = std::min(low[k], p[k]);
                high[k] = std::max(high[k], p[k]);
            }
        return 0.5f * (low + high);
    }
};

TEST_F(WrappingViewFraming, FitToViewFramesTheChosenComponentWhereTheAlignmentPlacesItWithTheScan)
{
    buildWithSecondGridChosen();
    const QVector<QVector3D> scanCorners = gridCorners(1);

    // The page as entered: the alignment is the identity.
    widget->fitToView();
    PointPageTest::expectNear(widget->camera()->pivot(), centreOf(gridCorners(1) + scanCorners));

    // An alignment that turns and lifts the base mesh: the chosen grid is framed where
    // it is drawn, the scan where it lies.
    QMatrix4x4 alignment;
    alignment.translate(1.0f, 3.0f, -2.0f);
    alignment.rotate(30.0f, QVector3D(0, 0, 1));
    widget->setTransform(alignment);
    widget->fitToView();
    QVector<QVector3D> placed;
    for (const QVector3D& corner : gridCorners(1))
        placed << alignment.map(corner);
    PointPageTest::expectNear(widget->camera()->pivot(), centreOf(placed + scanCorners));
    PointPageTest::saveScreenshot(widget->grab().toImage(), "wrapping-view-framing-aligned");
}

TEST_F(WrappingViewFraming, DragOverTheHiddenComponentTurnsTheView)
{
    buildWithSecondGridChosen();
    widget->fitToView();
    // A spot of the hidden first grid that the framing of the second one still shows.
    const QPoint hidden =
        PageTest::MeshPageFixture::pixelOf(widget->viewport(), widget->camera(), QVector3D(1.5f, 2.0f, 0.0f));
    ASSERT_TRUE(widget->viewport()->rect().adjusted(0, 0, -60, 0).contains(hidden));
    const QQuaternion before = widget->camera()->rotation();

    QTest::mouseMove(widget->viewport(), hidden);
    QTest::mousePress(widget->viewport(), Qt::LeftButton, Qt::NoModifier, hidden);
    for (int step = 1; step <= 3; ++step)
        QTest::mouseMove(widget->viewport(), hidden + QPoint(20 * step, 0));
    QTest::mouseRelease(widget->viewport(), Qt::LeftButton, Qt::NoModifier, hidden + QPoint(60, 0));

    EXPECT_FALSE(qFuzzyCompare(widget->camera()->rotation(), before));
}

} // namespace
