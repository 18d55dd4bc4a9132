// Closest points on a triangle mesh through the spatial-split hierarchy,
// checked against an exhaustive search with an independent point-triangle
// distance (plane projection or nearest edge, in double precision), and the
// shape of the hierarchy the builders make.
#include "spatial/ClosestPointsOnMesh.h"
#include "spatial/SBVHLeaf.h"
#include "spatial/SBVHMultithreadRecursiveBuilder.h"
#include "spatial/SBVHNonLeaf.h"
#include "spatial/SBVHTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

using namespace SBVH;

namespace {

// Three consecutive entries of triangles are the vertex indices of one triangle.
struct Mesh
{
    QVector<QVector3D> vertices;
    QVector<int> triangles;
};

// Makes rings + 1 rows of segments vertices and two triangles per cell, so sphere(24, 32) has 800
// vertices and 1536 triangles. The pole rows hold a full set of vertices at practically one point,
// which puts degenerate triangles into the test.
Mesh sphere(int rings, int segments, float radius)
{
    Mesh m;
    for (int r = 0; r <= rings; ++r) {
        const double theta = M_PI * r / rings;
        for (int s = 0; s < segments; ++s) {
            const double phi = 2 * M_PI * s / segments;
            m.vertices.append(QVector3D(radius * std::sin(theta) * std::cos(phi),
                                        radius * std::sin(theta) * std::sin(phi), radius * std::cos(theta)));
        }
    }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            // The modulo joins the last segment to the first, so the surface has no seam.
            const int a = r * segments + s, b = r * segments + (s + 1) % segments;
            const int c = a + segments, d = b + segments;
            m.triangles << a << c << b << b << c << d; // pole triangles collapse to slivers/points
        }
    return m;
}

// Covers the unit square with n by n cells of two triangles each, shifted by noise on all axes. At
// n = 30 a cell is 0.033 wide against a deviation of 0.02, so neighbouring triangles can overlap.
Mesh noisyGrid(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    Mesh m;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            m.vertices.append(QVector3D(x / float(n) + noise(rng), y / float(n) + noise(rng), noise(rng)));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // A row holds n + 1 vertices, so a + n + 1 lies one row up and a + n + 2 is the
            // opposite corner of the cell.
            const int a = y * (n + 1) + x;
            m.triangles << a << a + 1 << a + n + 2 << a << a + n + 2 << a + n + 1;
        }
    return m;
}

// Long thin triangles, several exactly collinear, crossing many planes.
Mesh slivers(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    Mesh m;
    for (int i = 0; i < n; ++i) {
        const QVector3D a(d(rng), d(rng), d(rng));
        const QVector3D dir = QVector3D(d(rng), d(rng), d(rng)) * 1.5f;
        // Every third triangle gets no offset, which leaves its third corner on the middle of the
        // first edge. The others are off that line by at most 0.001 per axis.
        const QVector3D offset = i % 3 == 0 ? QVector3D() : QVector3D(d(rng), d(rng), d(rng)) * 1e-3f;
        m.vertices << a << a + dir << a + dir * 0.5f + offset;
        m.triangles << 3 * i << 3 * i + 1 << 3 * i + 2;
    }
    return m;
}

double segmentDistance(const QVector3D& p, const QVector3D& a, const QVector3D& b)
{
    const double ab[3] = {double(b.x()) - a.x(), double(b.y()) - a.y(), double(b.z()) - a.z()};
    const double ap[3] = {double(p.x()) - a.x(), double(p.y()) - a.y(), double(p.z()) - a.z()};
    const double len2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
    // Coincident ends give len2 = 0. Then t = 0 measures the distance to a instead of dividing by
    // zero.
    double t = len2 > 0 ? (ap[0] * ab[0] + ap[1] * ab[1] + ap[2] * ab[2]) / len2 : 0.0;
    t = std::min(1.0, std::max(0.0, t));
    double d2 = 0;
    for (int i = 0; i < 3; ++i)
        d2 += (ap[i] - t * ab[i]) * (ap[i] - t * ab[i]);
    return std::sqrt(d2);
}

double triangleDistance(const QVector3D& p, const QVector3D& a, const QVector3D& b, const QVector3D& c)
{
    const QVector3D n = QVector3D::crossProduct(b - a, c - a);
    // A triangle without area has no usable normal and falls through to its edges, which also
    // covers three corners at one point.
    if (n.lengthSquared() > 0.0f) {
        // Inside test by the signs of the sub-triangle normals.
        const QVector3D un = n.normalized();
        const double h = QVector3D::dotProduct(p - a, un);
        const QVector3D q = p - float(h) * un;
        // The foot of the perpendicular is inside when it lies on the inner side of all three
        // edges. The signs are taken against the triangle's own normal, so winding does not
        // matter.
        const bool inside = QVector3D::dotProduct(QVector3D::crossProduct(b - a, q - a), n) >= 0
                            && QVector3D::dotProduct(QVector3D::crossProduct(c - b, q - b), n) >= 0
                            && QVector3D::dotProduct(QVector3D::crossProduct(a - c, q - c), n) >= 0;
        if (inside)
            return std::fabs(h);
    }
    return std::min({segmentDistance(p, a, b), segmentDistance(p, b, c), segmentDistance(p, c, a)});
}

double bruteDistance(const Mesh& m, const QVector3D& p)
{
    // Larger than distances in these meshes; it would be returned unchanged for a mesh without
    // triangles.
    double best = 1e300;
    for (int t = 0; t < m.triangles.size() / 3; ++t)
        best = std::min(best, triangleDistance(p, m.vertices[m.triangles[3 * t]], m.vertices[m.triangles[3 * t + 1]],
                                               m.vertices[m.triangles[3 * t + 2]]));
    return best;
}

// Points are spread evenly over a cube around the origin with half side spread, so they fall both
// near the surface and well away from it.
QVector<QVector3D> queriesAround(int n, float spread, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-spread, spread);
    QVector<QVector3D> q;
    for (int i = 0; i < n; ++i)
        q.append(QVector3D(d(rng), d(rng), d(rng)));
    return q;
}

// Settings not assigned here, such as maxLeafSize, keep their defaults unless the test changes
// them.
SBVHBuildSettings settingsFor(const Mesh& m, int threads)
{
    SBVHBuildSettings s;
    s.vertices = m.vertices;
    s.triangleIndices = m.triangles;
    s.threadCount = threads;
    return s;
}

// A printable outline of a hierarchy, to compare shapes.
void outline(const SBVHNode* node, QString& out)
{
    // Writes the node before its children: a split on axis 0 with leaves of four and five
    // triangles reads "(0 L4L5)". The null test has to come first, because a failed dynamic_cast
    // is taken below to mean an inner node.
    if (!node) {
        out += QLatin1Char('-');
        return;
    }
    if (auto leaf = dynamic_cast<const SBVHLeaf*>(node)) {
        out += QStringLiteral("L%1").arg(leaf->triangles.size());
        return;
    }
    // The static_cast relies on a node being either a leaf or an SBVHNonLeaf.
    auto inner = static_cast<const SBVHNonLeaf*>(node);
    out += QStringLiteral("(%1 ").arg(inner->axis);
    outline(inner->child0, out);
    outline(inner->child1, out);
    out += QLatin1Char(')');
}

} // namespace

TEST(ClosestPointsOnMesh, MatchesBruteForceForEveryThreadCount)
{
    // The three meshes stress different things: a closed surface with degenerate poles, a rough
    // sheet, and long triangles that many split planes cut.
    struct Case
    {
        const char* name;
        Mesh mesh;
        float spread;
    } cases[] = {{"sphere", sphere(24, 32, 1.0f), 1.5f},
                 {"noisy grid", noisyGrid(30, 1), 1.2f},
                 {"slivers", slivers(300, 2), 1.5f}};
    for (const Case& c : cases) {
        const QVector<QVector3D> queries = queriesAround(150, c.spread, 3);
        for (int threads : {1, 2, 8}) {
            SBVHBuildSettings settings = settingsFor(c.mesh, threads);
            // The run with two threads takes the leaf size meant for closest-point queries, the
            // others take 8. The answers must not depend on it.
            settings.maxLeafSize = threads == 2 ? kClosestPointsLeafSize : 8;
            SBVHMultithreadRecursiveBuilder builder(settings);
            SBVHTree tree(builder);
            const QVector<Velm::VPointOnTriangle> found = closestPointsOnTree(queries, tree);
            ASSERT_EQ(found.size(), queries.size());
            for (int i = 0; i < queries.size(); ++i) {
                // A finite query on a mesh with triangles must find something; the index is also
                // used to address the mesh below.
                ASSERT_GE(found[i].triangleIndex, 0);
                const QVector3D onMesh = found[i].position(c.mesh.vertices, c.mesh.triangles);
                const double truth = bruteDistance(c.mesh, queries[i]);
                // Distances are compared, not triangle indices, because a point on a shared edge
                // or corner belongs to several triangles equally. The tolerance grows with the
                // distance to allow for float rounding.
                EXPECT_NEAR((onMesh - queries[i]).length(), truth, 1e-4 + 1e-4 * truth)
                    << c.name << " threads " << threads << " query " << i;
                const int t = found[i].triangleIndex;
                // The right distance alone would not show weights that leave the triangle, so the
                // found point is measured against the triangle it names.
                EXPECT_NEAR(triangleDistance(onMesh, c.mesh.vertices[c.mesh.triangles[3 * t]],
                                             c.mesh.vertices[c.mesh.triangles[3 * t + 1]],
                                             c.mesh.vertices[c.mesh.triangles[3 * t + 2]]),
                            0.0, 1e-4)
                    << "the point must lie on its triangle";
            }
        }
    }
}

TEST(ClosestPointsOnMesh, EntryFunctionAnswersInQueryOrder)
{
    // Goes through the entry function, which takes the raw arrays and needs no tree from the
    // caller.
    const Mesh m = noisyGrid(10, 4);
    const QVector<QVector3D> queries = queriesAround(30, 1.0f, 5);
    const QVector<Velm::VPointOnTriangle> found = closestPointsOnMesh(queries, m.vertices, m.triangles);
    ASSERT_EQ(found.size(), 30);
    // Each answer is checked against the query of the same index, so swapped results would show up
    // as wrong distances.
    for (int i = 0; i < 30; ++i)
        EXPECT_NEAR((found[i].position(m.vertices, m.triangles) - queries[i]).length(), bruteDistance(m, queries[i]),
                    1e-5);
    // No queries give an empty result, even though the mesh has triangles.
    EXPECT_TRUE(closestPointsOnMesh({}, m.vertices, m.triangles).isEmpty());
}

TEST(ClosestPointsOnMesh, WeightsOnOneTriangle)
{
    const QVector<QVector3D> v{QVector3D(0, 0, 0), QVector3D(1, 0, 0), QVector3D(0, 1, 0)};
    // The expected values are the triangle index, u and v. u weighs corner 0, v corner 1, and the
    // rest 1 - u - v goes to corner 2. For (0.25, 0.5) that is 0.25, 0.25 and 0.5: x = 0.25 * 1
    // and y = 0.5 * 1.
    struct Case
    {
        QVector3D query;
        Velm::VPointOnTriangle expected;
    } cases[] = {
        {QVector3D(0.25f, 0.5f, 2.0f), {0, 0.25f, 0.25f}}, // above the face: its own weights
        {QVector3D(-1, -1, 0), {0, 1, 0}},                 // beyond corner 0
        {QVector3D(3, -1, 1), {0, 0, 1}},                  // beyond corner 1
        {QVector3D(-0.5f, 4, 0), {0, 0, 0}},               // beyond corner 2
        {QVector3D(0.5f, -2, 0), {0, 0.5f, 0.5f}},         // beyond edge 0-1
    };
    for (const Case& c : cases) {
        // The height above the plane must not enter the weights, as the first case with z = 2
        // shows.
        const Velm::VPointOnTriangle p = closestPointsOnMesh({c.query}, v, {0, 1, 2}).front();
        EXPECT_EQ(p.triangleIndex, 0);
        EXPECT_NEAR(p.u, c.expected.u, 1e-6f) << c.query.x() << " " << c.query.y();
        EXPECT_NEAR(p.v, c.expected.v, 1e-6f) << c.query.x() << " " << c.query.y();
    }
}

TEST(ClosestPointsOnMesh, ZeroAreaTriangleGivesFiniteWeightsOnTheSegment)
{
    // The nearest triangle is collinear (a segment) or collapsed to a point.
    struct Case
    {
        const char* name;
        QVector<QVector3D> corners;
        QVector3D query;
        QVector3D expectedPoint;
    } cases[] = {
        {"collinear",
         {QVector3D(0, 0, 0), QVector3D(2, 0, 0), QVector3D(1, 0, 0)},
         QVector3D(0.5f, 1, 0),
         QVector3D(0.5f, 0, 0)},
        {"two corners coincide",
         {QVector3D(0, 0, 0), QVector3D(0, 0, 0), QVector3D(0, 3, 0)},
         QVector3D(1, 1, 0),
         QVector3D(0, 1, 0)},
        {"one point",
         {QVector3D(1, 1, 1), QVector3D(1, 1, 1), QVector3D(1, 1, 1)},
         QVector3D(0, 0, 0),
         QVector3D(1, 1, 1)},
    };
    // Weights are not compared with fixed values, because on a triangle without area several pairs
    // describe the same point. They have to be finite and lead to the expected position.
    for (const Case& c : cases) {
        QVector<QVector3D> v = c.corners;
        // The second triangle gives the search an ordinary alternative. The degenerate one is
        // nearer and must win, not be passed over for having no area.
        v << QVector3D(10, 10, 10) << QVector3D(11, 10, 10) << QVector3D(10, 11, 10); // a far triangle
        const Velm::VPointOnTriangle p = closestPointsOnMesh({c.query}, v, {0, 1, 2, 3, 4, 5}).front();
        ASSERT_EQ(p.triangleIndex, 0) << c.name;
        // Weights found by dividing by the area would be infinite or NaN here.
        EXPECT_TRUE(std::isfinite(p.u) && std::isfinite(p.v)) << c.name;
        const QVector3D position = p.position(v, {0, 1, 2, 3, 4, 5});
        EXPECT_NEAR((position - c.expectedPoint).length(), 0.0f, 1e-6f) << c.name;
    }
}

TEST(ClosestPointsOnMesh, EmptyMeshOrNaNQueryAnswersNoPoint)
{
    // A default-made VPointOnTriangle is the answer for "no point"; the result still has one entry
    // per query.
    EXPECT_EQ(closestPointsOnMesh({QVector3D(1, 2, 3)}, {}, {}).front(), Velm::VPointOnTriangle());
    const Mesh m = noisyGrid(4, 1);
    const float nan = std::nanf("");
    // One NaN coordinate is enough to make every distance NaN, so no triangle can count as
    // nearest.
    EXPECT_EQ(closestPointsOnMesh({QVector3D(nan, 0, 0)}, m.vertices, m.triangles).front(), Velm::VPointOnTriangle());
}

TEST(ClosestPointsOnMesh, TriangleWithNaNCornerIsNeverChosen)
{
    Mesh m = noisyGrid(6, 2);
    const float nan = std::nanf("");
    // With seven vertices per row, vertex 10 is inside the grid, at row 1, column 3, and belongs
    // to six triangles.
    m.vertices[10] = QVector3D(nan, nan, nan);
    const QVector<QVector3D> queries = queriesAround(40, 1.0f, 6);
    const QVector<Velm::VPointOnTriangle> found = closestPointsOnMesh(queries, m.vertices, m.triangles);
    for (const Velm::VPointOnTriangle& p : found) {
        // The bad corner must not spoil the search either: each query still finds one of the
        // intact triangles.
        ASSERT_GE(p.triangleIndex, 0);
        for (int k = 0; k < 3; ++k)
            EXPECT_NE(m.triangles[3 * p.triangleIndex + k], 10);
    }
}

TEST(SBVHBuild, OneThreadBuildsARealHierarchyOfTheSerialShape)
{
    const Mesh m = sphere(16, 20, 1.0f);
    SBVHBuildSettings serialSettings = settingsFor(m, 1);
    // The serial builder gives the reference. The outline holds split axes, leaf sizes and
    // nesting, but not plane positions or the triangles in each leaf.
    SBVHRecursiveBuilder serial(serialSettings);
    SBVHTree reference(serial);
    QString expected;
    outline(reference.root, expected);
    // Without this, two trees of a single leaf would also pass as equal.
    ASSERT_GT(reference.leafCount, 20);
    // One thread is included because the multithreaded builder must split the mesh then too, and
    // not stop at a single leaf.
    for (int threads : {1, 2, 3, 8}) {
        SBVHBuildSettings settings = settingsFor(m, threads);
        SBVHMultithreadRecursiveBuilder builder(settings);
        SBVHTree tree(builder);
        QString shape;
        outline(tree.root, shape);
        EXPECT_EQ(shape, expected) << threads;
        EXPECT_EQ(tree.leafCount, reference.leafCount) << threads;
        EXPECT_EQ(tree.nonLeafCount, reference.nonLeafCount) << threads;
    }
}

TEST(SBVHBuild, SmallOrEmptyOrFlatInputIsOneLeaf)
{
    const Mesh grid = noisyGrid(2, 3); // 8 triangles
    // All corners coincide, so no plane can part the 30 triangles and splitting them would gain
    // nothing.
    QVector<QVector3D> flatVertices(30, QVector3D(1, 1, 1));
    QVector<int> flatTriangles;
    for (int i = 0; i < 30; ++i)
        flatTriangles << i << (i + 1) % 30 << (i + 2) % 30;
    struct Case
    {
        const char* name;
        Mesh mesh;
    } cases[] = {{"eight triangles", grid},
                 {"no triangle", Mesh()},
                 {"all corners at one point", {flatVertices, flatTriangles}}};
    for (const Case& c : cases) {
        SBVHBuildSettings settings = settingsFor(c.mesh, 4);
        SBVHMultithreadRecursiveBuilder builder(settings);
        SBVHTree tree(builder);
        // Even the mesh without triangles has a root, an empty leaf, so the tree is never without
        // a node here.
        EXPECT_EQ(tree.leafCount, 1) << c.name;
        EXPECT_EQ(tree.nonLeafCount, 0) << c.name;
        EXPECT_NE(dynamic_cast<SBVHLeaf*>(tree.root), nullptr) << c.name;
    }
}

TEST(SBVHBuild, CrossingTriangleIsInBothChildrenAndChildBoxesMeetAtThePlane)
{
    // Nine small triangles in two clusters and one long triangle across both.
    Mesh m;
    // The first five triangles start at x = 0 to 0.4, the other four at 10.5 to 10.8. In y they
    // climb evenly to 0.8, so the wide gap in x makes axis 0 the clear choice.
    for (int i = 0; i < 9; ++i) {
        const float x = i < 5 ? 0.1f * i : 10.0f + 0.1f * i;
        const float y = 0.1f * i;
        m.vertices << QVector3D(x, y, 0) << QVector3D(x + 0.05f, y, 0) << QVector3D(x, y + 0.05f, 0);
        m.triangles << 3 * i << 3 * i + 1 << 3 * i + 2;
    }
    // This is triangle 9. It runs from x = 0 to 11 and bridges the gap, so a plane between the
    // clusters has to cut it.
    m.vertices << QVector3D(0, 0.4f, 0) << QVector3D(11, 0.4f, 0) << QVector3D(5, 0.5f, 0);
    m.triangles << 27 << 28 << 29;
    SBVHBuildSettings settings = settingsFor(m, 1);
    SBVHRecursiveBuilder builder(settings);
    SBVHTree tree(builder);
    auto root = dynamic_cast<SBVHNonLeaf*>(tree.root);
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(root->child0 && root->child1);
    EXPECT_EQ(root->axis, 0);
    // Each child box covers only the clipped part of the long triangle, so both end exactly at the
    // plane. With its full box in both children they would overlap along x.
    EXPECT_EQ(root->child0->box.max[0], root->child1->box.min[0]);
    QVector<int> low, high;
    // Gathers the triangles of the leaves under a node, which may be a leaf itself. A triangle cut
    // several times can appear more than once, so the checks ask only whether it is contained.
    std::function<void(SBVHNode*, QVector<int>&)> collect = [&](SBVHNode* n, QVector<int>& out) {
        QVector<SBVHLeafLink> links;
        n->collectLeaves(links, nullptr);
        for (const SBVHLeafLink& l : links)
            out += l.leaf->triangles;
    };
    collect(root->child0, low);
    collect(root->child1, high);
    EXPECT_TRUE(low.contains(9));
    EXPECT_TRUE(high.contains(9));
}

TEST(SBVHBuild, TiesGoToTheFirstAxisAndTheLowestPlane)
{
    // A cube of references symmetric in x and y: the x axis wins.
    SBVHSplitter splitter;
    splitter.binCount = 4;
    // The boxes fill 0 to 0.1 and 0.9 to 1 in both x and y, so the planes at 0.25, 0.5 and 0.75
    // all part them one to one. In z both span the whole box and cannot be parted.
    splitter.positions = {0.0f, 0.25f, 0.5f, 0.75f};
    splitter.triangleBoxes = {SBVHBox(QVector3D(0, 0, 0), QVector3D(0.1f, 0.1f, 1)),
                              SBVHBox(QVector3D(0.9f, 0.9f, 0), QVector3D(1, 1, 1))};
    const SBVHBox box(QVector3D(0, 0, 0), QVector3D(1, 1, 1));
    SBVHSplit split;
    ASSERT_TRUE(splitter.findBestSplit(100.0f, box, {0, 1}, split));
    EXPECT_EQ(split.axis, 0);
    // Of the three equal planes the lowest is kept. Fixed rules for ties keep the tree the same
    // from build to build.
    EXPECT_FLOAT_EQ(split.position, 0.25f);
    EXPECT_EQ(split.leftCount, 1);
    EXPECT_EQ(split.rightCount, 1);
}

TEST(ClosestPointOnTriangle, CollinearCornersAnswerTheSegment)
{
    // b lies between a and c, so the whole segment is the edge from a to c. The query at x = 2 is
    // past b and must still land on (2, 0, 0). In this overload the query point comes last.
    const QVector3D a(0, 0, 0), b(1, 0, 0), c(3, 0, 0);
    EXPECT_EQ(closestPointOnTriangle(a, b, c, QVector3D(2, 5, 0)), QVector3D(2, 0, 0));
    EXPECT_EQ(closestPointOnTriangle(a, b, c, QVector3D(-4, 1, 0)), a);
    EXPECT_EQ(closestPointOnTriangle(a, b, c, QVector3D(9, 1, 0)), c);
}

TEST(SBVHBox, ExtendUniteOverlapAndClip)
{
    SBVHBox box;
    EXPECT_TRUE(box.empty);
    // The first point sets both min and max; an empty box has no extent that could be widened.
    box.extend(QVector3D(1, 2, 3));
    EXPECT_FALSE(box.empty);
    EXPECT_EQ(box.min[0], 1.0f);
    EXPECT_EQ(box.max[2], 3.0f);
    SBVHBox other(QVector3D(-1, 0, 0), QVector3D(0, 5, 5));
    box.unite(other);
    EXPECT_EQ(box.min[0], -1.0f);
    EXPECT_EQ(box.max[1], 5.0f);
    // The box now spans 2, 5 and 5, and the tie between y and z goes to the lower axis.
    EXPECT_EQ(box.longestAxis(), 1);
    EXPECT_TRUE(SBVHBox::overlaps(SBVHBox(QVector3D(0, 5, 5), QVector3D(1, 6, 6)), other)); // touching
    EXPECT_FALSE(SBVHBox::overlaps(SBVHBox(QVector3D(0.1f, 0, 0), QVector3D(1, 1, 1)), other));
    // Boxes that meet in the single point (0, 5, 5) count as overlapping, yet their intersection
    // is reported as empty. The two functions cannot stand in for each other.
    EXPECT_TRUE(SBVHBox::intersected(SBVHBox(QVector3D(0, 5, 5), QVector3D(1, 6, 6)), other).empty);

    const QVector3D tri[3] = {QVector3D(0, 0, 0), QVector3D(2, 0, 0), QVector3D(0, 2, 0)};
    SBVHBox below, above;
    // Cutting at x = 1 gives each side the box of its own part. The slanted edge crosses the plane
    // at y = 1, so the upper part reaches only y = 1, while the lower part keeps the corner at y =
    // 2.
    clipTriangle(tri, 0, 1.0f, below, above);
    EXPECT_EQ(below.max[0], 1.0f);
    EXPECT_EQ(below.max[1], 2.0f);
    EXPECT_EQ(above.min[0], 1.0f);
    EXPECT_EQ(above.max[1], 1.0f);
}
