// Texture projection checked against analytic layouts (a plane over a ramp),
// a brute-force ray caster written here, and the sampling rules' own truths
// (exact texels at whole positions, quadratic precision of Catmull-Rom).
#include "modules/texture/TextureProjection.h"
#include "modules/texture/TextureWorker.h"

#include "services/progress/ProgressNotifier.h"
#include "spatial/VRayTracerEmbree.h"
#include "tests/support/ThreadScheduling.h"
#include "tests/wrapping/ProgressRecorder.h"

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <utility>

using namespace Velm;
using namespace Velm::VTextureProjectionTools;

namespace {

// A grid of n x n quads (two triangles each) over [x0, x0 + size]^2 at height
// z(x, y), counter-clockwise seen from +z; texture coordinates are
// uv0 + (x - x0, y - x0) / size * uvScale.
struct Grid
{
    QVector<QVector3D> vertices;
    QVector<QVector3D> normals;
    QVector<QVector2D> texCoords;
    QVector<int> triangles;
};

Grid makeGrid(int n, float x0, float size, const std::function<float(float, float)>& z, QVector2D uv0 = QVector2D(0, 0),
              float uvScale = 1.0f)
{
    Grid g;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const float x = x0 + size * i / n;
            const float y = x0 + size * j / n;
            g.vertices << QVector3D(x, y, z(x, y));
            g.texCoords << uv0 + QVector2D(float(i) / n, float(j) / n) * uvScale;
            // Finite-difference normal of the height field.
            const float h = 1e-3f;
            const QVector3D dx(2 * h, 0, z(x + h, y) - z(x - h, y));
            const QVector3D dy(0, 2 * h, z(x, y + h) - z(x, y - h));
            g.normals << QVector3D::crossProduct(dx, dy).normalized();
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i;
            g.triangles << a << a + 1 << a + n + 2;
            g.triangles << a << a + n + 2 << a + n + 1;
        }
    return g;
}

float flat(float, float)
{
    return 0.0f;
}

// Red = column, green = row, blue 7, opaque: a linear ramp in both directions.
QImage rampTexture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / std::max(1, width - 1), y * 255 / std::max(1, height - 1), 7));
    return image;
}

struct Scene
{
    Grid target;
    Grid scan;
    QImage texture;
    std::unique_ptr<VRayTracerEmbree> scanTracer;
    std::unique_ptr<VRayTracerEmbree> uvTracer;

    void build()
    {
        scanTracer = std::make_unique<VRayTracerEmbree>(scan.vertices, scan.triangles, true);
        uvTracer = std::make_unique<VRayTracerEmbree>(target.texCoords, target.triangles);
    }

    ProjectionInputs inputs(QSize output) const
    {
        ProjectionInputs in;
        in.sourceTexCoords = scan.texCoords;
        in.sourceTexCoordIndices = scan.triangles;
        in.sourceTexture = texture;
        in.sourceTracer = scanTracer.get();
        in.targetVertices = target.vertices;
        in.targetNormals = target.normals;
        in.targetTriangles = target.triangles;
        in.uvTracer = uvTracer.get();
        in.outputSize = output;
        return in;
    }
};

// The unit square as target (UV = position) and the scan a copy lifted to z.
Scene planeOverPlane(float scanHeight, QImage texture)
{
    Scene s;
    s.target = makeGrid(2, 0.0f, 1.0f, flat);
    s.scan = makeGrid(2, 0.0f, 1.0f, [=](float, float) { return scanHeight; });
    s.texture = texture;
    s.build();
    return s;
}

} // namespace

TEST(TextureProjectionSampling, UvToPixelRepeatsFlipsAndSendsWholeVToLastRow)
{
    struct Case
    {
        float u, v;
        double px, py;
    } cases[] = {
        {0.25f, 0.75f, 25.0, 12.5},  // 100 x 50: plain
        {1.25f, -0.25f, 25.0, 12.5}, // repeats in both directions
        {0.0f, 0.0f, 0.0, 49.0},     // v with no fraction: last row
        {0.0f, 1.0f, 0.0, 49.0},       {0.0f, 2.0f, 0.0, 49.0},
        {0.999999f, 0.5f, 99.0, 25.0}, // clamped to the last column
    };
    for (const Case& c : cases) {
        const auto p = uvToPixel(c.u, c.v, 100, 50);
        EXPECT_NEAR(p.first, c.px, 1e-3) << c.u << "," << c.v;
        EXPECT_NEAR(p.second, c.py, 1e-3) << c.u << "," << c.v;
    }
}

TEST(TextureProjectionSampling, CubicReproducesQuadraticsAndHitsKnots)
{
    auto q = [](double x) { return 3.0 - 2.0 * x + 0.5 * x * x; };
    for (double t : {0.0, 0.25, 0.5, 0.9, 1.0})
        EXPECT_NEAR(cubicInterpolate(q(-1), q(0), q(1), q(2), t), q(t), 1e-12) << t;
}

TEST(TextureProjectionSampling, BicubicReadsExactTexelsAtWholePositionsAndRepeatsEdges)
{
    std::mt19937 random(3);
    QImage image(5, 4, QImage::Format_ARGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            image.setPixel(x, y, qRgba(random() % 256, random() % 256, random() % 256, random() % 256));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(sampleBicubic(image, x, y), image.pixel(x, y)) << x << "," << y;

    // Constant along x: any fraction at the right edge reads the last column.
    QImage stripes(3, 1, QImage::Format_ARGB32);
    stripes.setPixel(0, 0, 0xff000000u);
    stripes.setPixel(1, 0, 0xff808080u);
    stripes.setPixel(2, 0, 0xffffffffu);
    EXPECT_EQ(sampleBicubic(stripes, 2.6, 0.0), 0xffffffffu);
    // Halfway on a linear ramp: exactly the mean (Catmull-Rom keeps lines).
    QImage ramp(4, 1, QImage::Format_ARGB32);
    for (int x = 0; x < 4; ++x)
        ramp.setPixel(x, 0, qRgba(40 * x, 10 + 20 * x, 0, 255));
    EXPECT_EQ(sampleBicubic(ramp, 1.5, 0.0), qRgba(60, 40, 0, 255));
}

TEST(TextureProjection, PlaneOverRampGivesTheRampAtEachTexelCorner)
{
    const int S = 256;
    for (float height : {0.3f, -0.3f}) { // forward ray, then backward ray
        Scene s = planeOverPlane(height, rampTexture(S, S));
        const int W = 48, H = 40;
        const ProjectionResult r = projectTexture(s.inputs(QSize(W, H)));
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        ASSERT_EQ(r.image.size(), QSize(W, H));
        EXPECT_EQ(r.image.format(), QImage::Format_ARGB32);
        // Away from the layout's border (where the UV ray may graze an edge)
        // and from the texture's edge (where the sampler repeats the border).
        for (int y = 1; y < H; ++y)
            for (int x = 1; x < W - 1; ++x) {
                const double px = double(S) * x / W;   // u = x / W
                const double py = double(S) * (y) / H; // 1 - v = y / H
                const QRgb c = r.image.pixel(x, y);
                ASSERT_EQ(qAlpha(c), 255) << x << "," << y;
                EXPECT_NEAR(qRed(c), px * 255.0 / (S - 1), 1.01) << x << "," << y;
                EXPECT_NEAR(qGreen(c), std::min(py, double(S - 1)) * 255.0 / (S - 1), 1.01) << x << "," << y;
                EXPECT_EQ(qBlue(c), 7);
            }
    }
}

TEST(TextureProjection, TilingDoesNotChangeTheImage)
{
    Scene s = planeOverPlane(0.2f, rampTexture(64, 64));
    ProjectionInputs in = s.inputs(QSize(200, 130)); // not multiples of the tile
    in.tileSize = QSize(128, 128);
    const ProjectionResult tiled = projectTexture(in);
    in.tileSize = QSize(1000, 1000);
    const ProjectionResult whole = projectTexture(in);
    in.tileSize = QSize(7, 3);
    const ProjectionResult small = projectTexture(in);
    ASSERT_TRUE(tiled.ok && whole.ok && small.ok);
    EXPECT_EQ(tiled.image, whole.image);
    EXPECT_EQ(small.image, whole.image);
    // Every texel of the square's interior was written.
    for (int y = 1; y < 130; ++y)
        for (int x = 1; x < 199; ++x)
            ASSERT_EQ(qAlpha(whole.image.pixel(x, y)), 255) << x << "," << y;
}

namespace {

// Brute force: the UV triangle by barycentric test, rays against every scan
// triangle by Moller-Trumbore in double, the culling rule on the front
// normal, the nearer hit with the forward ray winning ties.
struct BruteHit
{
    bool found = false;
    bool ambiguous = false;
    QVector2D st;
};

bool barycentric2D(const QVector2D& p, const QVector2D& a, const QVector2D& b, const QVector2D& c, double& wb,
                   double& wc)
{
    const double d = double(b.x() - a.x()) * (c.y() - a.y()) - double(c.x() - a.x()) * (b.y() - a.y());
    if (std::abs(d) < 1e-15)
        return false;
    wb = (double(p.x() - a.x()) * (c.y() - a.y()) - double(c.x() - a.x()) * (p.y() - a.y())) / d;
    wc = (double(b.x() - a.x()) * (p.y() - a.y()) - double(p.x() - a.x()) * (b.y() - a.y())) / d;
    return wb >= 0 && wc >= 0 && wb + wc <= 1;
}

BruteHit bruteForce(const Scene& s, float u, float v, float maxDistance)
{
    BruteHit result;
    const QVector2D uv(u, v);
    int t = -1;
    double b = 0, c = 0;
    const double margin = 1e-4;
    for (int k = 0; k < s.target.triangles.size() / 3; ++k) {
        const int* tri = s.target.triangles.constData() + 3 * k;
        double wb, wc;
        if (barycentric2D(uv, s.target.texCoords[tri[0]], s.target.texCoords[tri[1]], s.target.texCoords[tri[2]], wb,
                          wc)) {
            if (wb < margin || wc < margin || 1 - wb - wc < margin)
                result.ambiguous = true;
            t = k;
            b = wb;
            c = wc;
            break;
        }
    }
    if (t < 0)
        return result;
    const int* tri = s.target.triangles.constData() + 3 * t;
    auto mix = [&](const QVector<QVector3D>& values, int i) {
        return double(values[tri[0]][i]) * (1 - b - c) + double(values[tri[1]][i]) * b + double(values[tri[2]][i]) * c;
    };
    const double p[3] = {mix(s.target.vertices, 0), mix(s.target.vertices, 1), mix(s.target.vertices, 2)};
    const double n[3] = {mix(s.target.normals, 0), mix(s.target.normals, 1), mix(s.target.normals, 2)};

    double best = std::numeric_limits<double>::max();
    double second = best;
    int bestTri = -1;
    double bb = 0, bc = 0;
    for (int dir : {1, -1}) {
        const double d[3] = {dir * n[0], dir * n[1], dir * n[2]};
        for (int k = 0; k < s.scan.triangles.size() / 3; ++k) {
            const int* st = s.scan.triangles.constData() + 3 * k;
            const QVector3D& A = s.scan.vertices[st[0]];
            const QVector3D& B = s.scan.vertices[st[1]];
            const QVector3D& C = s.scan.vertices[st[2]];
            const double e1[3] = {B.x() - double(A.x()), B.y() - double(A.y()), B.z() - double(A.z())};
            const double e2[3] = {C.x() - double(A.x()), C.y() - double(A.y()), C.z() - double(A.z())};
            const double front[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                     e1[0] * e2[1] - e1[1] * e2[0]};
            const double facing = d[0] * front[0] + d[1] * front[1] + d[2] * front[2];
            if (dir == 1 ? !(facing > 0) : !(facing <= 0))
                continue;
            const double pv[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2],
                                  d[0] * e2[1] - d[1] * e2[0]};
            const double det = e1[0] * pv[0] + e1[1] * pv[1] + e1[2] * pv[2];
            if (std::abs(det) < 1e-14)
                continue;
            const double tv[3] = {p[0] - A.x(), p[1] - A.y(), p[2] - A.z()};
            const double hu = (tv[0] * pv[0] + tv[1] * pv[1] + tv[2] * pv[2]) / det;
            const double qv[3] = {tv[1] * e1[2] - tv[2] * e1[1], tv[2] * e1[0] - tv[0] * e1[2],
                                  tv[0] * e1[1] - tv[1] * e1[0]};
            const double hv = (d[0] * qv[0] + d[1] * qv[1] + d[2] * qv[2]) / det;
            const double ht = (e2[0] * qv[0] + e2[1] * qv[1] + e2[2] * qv[2]) / det;
            if (hu < -1e-9 || hv < -1e-9 || hu + hv > 1 + 1e-9 || ht < 0 || ht > maxDistance)
                continue;
            if (hu < margin || hv < margin || 1 - hu - hv < margin)
                result.ambiguous = true;
            if (ht < best) {
                second = best;
                best = ht;
                bestTri = k;
                bb = hu;
                bc = hv;
            } else if (ht < second) {
                second = ht;
            }
        }
    }
    if (bestTri < 0)
        return result;
    if (second - best < 1e-4)
        result.ambiguous = true;
    const int* st = s.scan.triangles.constData() + 3 * bestTri;
    result.found = true;
    result.st = float(1 - bb - bc) * s.scan.texCoords[st[0]] + float(bb) * s.scan.texCoords[st[1]]
                + float(bc) * s.scan.texCoords[st[2]];
    return result;
}

} // namespace

TEST(TextureProjection, CurvedMeshesMatchABruteForceRayCasterTexelByTexel)
{
    Scene s;
    // A wavy target with its layout in UV tile (0, 0) and a scan that crosses
    // it: above in one half, below in the other, with a rotated layout.
    s.target = makeGrid(
        5, 0.0f, 1.0f, [](float x, float y) { return 0.15f * std::sin(4 * x) * std::cos(3 * y); },
        QVector2D(0.05f, 0.1f), 0.8f);
    s.scan = makeGrid(7, -0.2f, 1.4f, [](float x, float y) { return 0.2f * (x - 0.5f) + 0.05f * y * y; });
    for (QVector2D& st : s.scan.texCoords)
        st = QVector2D(st.y(), 1.0f - st.x());
    s.texture = rampTexture(128, 96);
    s.build();
    const float limit = 0.25f;
    ProjectionInputs in = s.inputs(QSize(64, 64));
    in.maxDistance = limit;
    in.tileSize = QSize(16, 16);
    const ProjectionResult r = projectTexture(in);
    ASSERT_TRUE(r.ok);

    int compared = 0, empty = 0;
    for (int x = 0; x < 64; ++x)
        for (int y = 0; y < 64; ++y) {
            const float u = float(x) / 64.0f;
            const float v = 1.0f - float(y) / 64.0f;
            const BruteHit hit = bruteForce(s, u, v, limit);
            if (hit.ambiguous)
                continue;
            const QRgb got = r.image.pixel(x, y);
            if (!hit.found) {
                EXPECT_EQ(got, 0u) << x << "," << y;
                ++empty;
                continue;
            }
            const auto px = uvToPixel(hit.st.x(), hit.st.y(), s.texture.width(), s.texture.height());
            const QRgb want = sampleBicubic(s.texture.convertToFormat(QImage::Format_RGB32), px.first, px.second);
            ASSERT_EQ(qAlpha(got), 255) << x << "," << y;
            EXPECT_NEAR(qRed(got), qRed(want), 2) << x << "," << y;
            EXPECT_NEAR(qGreen(got), qGreen(want), 2) << x << "," << y;
            ++compared;
        }
    // The fixture must exercise both outcomes.
    EXPECT_GT(compared, 1000);
    EXPECT_GT(empty, 100);
}

TEST(TextureProjection, TexelsWithoutUvTriangleMaskedOrOutOfReachStayTransparent)
{
    // Target layout covers only the left half of the UV square.
    Scene s;
    s.target = makeGrid(2, 0.0f, 1.0f, flat, QVector2D(0, 0), 1.0f);
    for (QVector2D& uv : s.target.texCoords)
        uv.setX(uv.x() * 0.5f);
    s.scan = makeGrid(2, 0.0f, 1.0f, [](float, float) { return 0.5f; });
    s.texture = rampTexture(16, 16);
    s.build();

    ProjectionInputs in = s.inputs(QSize(32, 32));
    const ProjectionResult all = projectTexture(in);
    ASSERT_TRUE(all.ok);
    EXPECT_EQ(qAlpha(all.image.pixel(8, 16)), 255);
    EXPECT_EQ(all.image.pixel(24, 16), 0u); // right half: no UV triangle

    // Mask out every triangle: nothing is written.
    const QVector<bool> none(s.target.triangles.size() / 3, false);
    in.triangleMask = &none;
    const QImage masked = projectTexture(in).image;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(masked.pixel(x, y), 0u);

    // A mask of the wrong length excludes instead of reading past its end.
    const QVector<bool> shortMask(1, true);
    in.triangleMask = &shortMask;
    EXPECT_EQ(projectTexture(in).image.pixel(12, 30), 0u);

    // The scan is 0.5 normal lengths away: a limit of 0.4 misses it; a
    // normal of length 2 halves the distance in ray parameters.
    in.triangleMask = nullptr;
    in.maxDistance = 0.4f;
    EXPECT_EQ(projectTexture(in).image.pixel(8, 16), 0u);
    for (QVector3D& n : s.target.normals)
        n *= 2.0f;
    in = s.inputs(QSize(32, 32));
    in.maxDistance = 0.4f;
    EXPECT_EQ(qAlpha(projectTexture(in).image.pixel(8, 16)), 255);
}

TEST(TextureProjection, ForwardHitWinsATieWithTheBackwardHit)
{
    Scene s;
    s.target = makeGrid(1, 0.0f, 1.0f, flat);
    Grid above = makeGrid(1, 0.0f, 1.0f, [](float, float) { return 0.25f; });
    Grid below = makeGrid(1, 0.0f, 1.0f, [](float, float) { return -0.25f; });
    // Above samples the left half of the texture, below the right half.
    for (QVector2D& st : above.texCoords)
        st = QVector2D(0.1f, 0.5f);
    for (QVector2D& st : below.texCoords)
        st = QVector2D(0.9f, 0.5f);
    s.scan = above;
    for (const QVector3D& p : below.vertices)
        s.scan.vertices << p;
    for (const QVector2D& st : below.texCoords)
        s.scan.texCoords << st;
    for (int i : below.triangles)
        s.scan.triangles << i + above.vertices.size();
    QImage halves(10, 2, QImage::Format_RGB32);
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 2; ++y)
            halves.setPixel(x, y, x < 5 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    s.texture = halves;
    s.build();
    const QImage image = projectTexture(s.inputs(QSize(8, 8))).image;
    EXPECT_EQ(image.pixel(4, 4), qRgb(255, 0, 0));
}

TEST(TextureProjection, UvOffsetsSelectOtherTiles)
{
    // The layout lies in tile (1, -1): u in [1, 2], v in [-1, 0].
    Scene s;
    s.target = makeGrid(2, 0.0f, 1.0f, flat, QVector2D(1.0f, -1.0f), 1.0f);
    s.scan = makeGrid(2, 0.0f, 1.0f, [](float, float) { return 0.5f; });
    s.texture = rampTexture(32, 32);
    s.build();
    ProjectionInputs in = s.inputs(QSize(16, 16));
    EXPECT_EQ(projectTexture(in).image.pixel(8, 8), 0u);
    in.uOffset = 1;
    in.vOffset = 1;
    const QImage image = projectTexture(in).image;
    // Texel (8, 4): u = 1.5, v = 0.75 - 1 = -0.25 -> scan point (0.5, 0.75).
    const QRgb c = image.pixel(8, 4);
    ASSERT_EQ(qAlpha(c), 255);
    EXPECT_NEAR(qRed(c), 0.5 * 32 * 255.0 / 31, 1.01);
    EXPECT_NEAR(qGreen(c), 0.25 * 32 * 255.0 / 31, 1.01);
}

TEST(TextureProjection, SourceWithAlphaIsSampledPremultipliedAndReturnedStraight)
{
    QImage texture(8, 8, QImage::Format_ARGB32);
    texture.fill(qRgba(200, 100, 50, 128));
    Scene s = planeOverPlane(0.5f, texture);
    const ProjectionResult r = projectTexture(s.inputs(QSize(8, 8)));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.image.format(), QImage::Format_ARGB32);
    const QRgb c = r.image.pixel(4, 4);
    EXPECT_EQ(qAlpha(c), 128);
    // Premultiplying and back loses at most a step of 255 / 128.
    EXPECT_NEAR(qRed(c), 200, 2);
    EXPECT_NEAR(qGreen(c), 100, 2);
    EXPECT_NEAR(qBlue(c), 50, 2);

    // Alpha 255, 0, 128, 255 with red only in the third texel: halfway
    // between texels 1 and 2 the premultiplied red (72) overshoots the alpha
    // (40); it must come back as full red, not wrapped around.
    QImage edge(4, 1, QImage::Format_ARGB32);
    edge.setPixel(0, 0, qRgba(0, 0, 0, 255));
    edge.setPixel(1, 0, qRgba(0, 0, 0, 0));
    edge.setPixel(2, 0, qRgba(255, 0, 0, 128));
    edge.setPixel(3, 0, qRgba(0, 0, 0, 255));
    Scene e = planeOverPlane(0.5f, edge);
    const QRgb p = projectTexture(e.inputs(QSize(8, 8))).image.pixel(3, 4); // u = 3 / 8: x = 1.5
    EXPECT_EQ(qAlpha(p), 40);
    EXPECT_EQ(qRed(p), 255);
    EXPECT_EQ(qGreen(p), 0);
}

TEST(TextureProjection, RefusesInputsItCannotReadSafely)
{
    Scene s = planeOverPlane(0.5f, rampTexture(8, 8));
    struct Case
    {
        const char* name;
        std::function<void(ProjectionInputs&)> change;
    } cases[] = {
        {"no texture coordinates", [](ProjectionInputs& in) { in.sourceTexCoords.clear(); }},
        {"no texture indices", [](ProjectionInputs& in) { in.sourceTexCoordIndices.clear(); }},
        {"no texture", [](ProjectionInputs& in) { in.sourceTexture = QImage(); }},
        {"empty tile", [](ProjectionInputs& in) { in.tileSize = QSize(0, 128); }},
        {"zero width", [](ProjectionInputs& in) { in.outputSize = QSize(0, 16); }},
        {"no tracer", [](ProjectionInputs& in) { in.uvTracer = nullptr; }},
    };
    for (const Case& c : cases) {
        ProjectionInputs in = s.inputs(QSize(16, 16));
        c.change(in);
        const ProjectionResult r = projectTexture(in);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_FALSE(r.message.isEmpty()) << c.name;
        EXPECT_TRUE(r.image.isNull()) << c.name;
    }

    // Texture indices that point outside the coordinates leave texels empty.
    ProjectionInputs in = s.inputs(QSize(16, 16));
    for (int& i : in.sourceTexCoordIndices)
        i += 1000;
    const ProjectionResult r = projectTexture(in);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.image.pixel(8, 8), 0u);
}

TEST(TextureWorker, StartEmitsTheProjectionOrANullImageWhenRefused)
{
    Scene s = planeOverPlane(0.5f, rampTexture(16, 16));
    ProjectionInputs in = s.inputs(QSize(16, 16));
    const QVector<bool> keepAll(s.target.triangles.size() / 3, true);
    in.triangleMask = &keepAll;
    VelmPlugin::TextureWorker worker(in);
    EXPECT_FALSE(worker.extrapolate());
    QSignalSpy done(&worker, &VelmPlugin::TextureWorker::finished);
    worker.start();
    ASSERT_EQ(done.count(), 1);
    EXPECT_EQ(done.last().at(0).value<QImage>(), projectTexture(in).image);

    in.sourceTexCoords.clear();
    VelmPlugin::TextureWorker refused(in);
    QSignalSpy none(&refused, &VelmPlugin::TextureWorker::finished);
    refused.start();
    ASSERT_EQ(none.count(), 1);
    EXPECT_TRUE(none.last().at(0).value<QImage>().isNull());
}

TEST(TextureProjection, ReportsOneProgressStepPerTileAndFinishes)
{
    Scene s = planeOverPlane(0.2f, rampTexture(16, 16));
    ProjectionInputs in = s.inputs(QSize(200, 130)); // 2 x 2 tiles of 128
    QSignalSpy ranges(ProgressNotifier::instance(), &ProgressNotifier::rangeChanged);
    QSignalSpy values(ProgressNotifier::instance(), &ProgressNotifier::valueChanged);
    QSignalSpy finished(ProgressNotifier::instance(), &ProgressNotifier::finished);
    ASSERT_TRUE(projectTexture(in).ok);
    QCoreApplication::processEvents();
    ASSERT_GE(ranges.count(), 1);
    EXPECT_EQ(ranges.first().at(0).toString(), "Texture projection");
    EXPECT_EQ(ranges.first().at(2).toInt(), 3);
    ASSERT_GE(values.count(), 1);
    EXPECT_EQ(values.last().at(1).toInt(), 4);
    EXPECT_EQ(finished.count(), 1);
}

// A UV tracer that counts its rays and takes a step of the test (a cancel, an exit) at
// a chosen ray; that ray and every later one wait until the run is cancelled, so the
// tiles running at the step are held there. A tile casts one UV ray per texel, column
// by column, so the rays begun once the run was cancelled tell how far the tiles went
// on: those of a tile that was running finish its column, one not yet started casts none.
class SteppingTracer : public VRayTracer
{
public:
    SteppingTracer(const VRayTracer& inner, const CancelToken& run, QSize output, QSize tile, int stepAt,
                   std::function<void()> step)
        : m_inner(inner), m_run(run), m_output(output), m_tile(tile), m_stepAt(stepAt), m_step(std::move(step))
    {}

    bool intersect(const QVector3D& origin, const QVector3D& direction, float tNear, float tFar, int faceCulling,
                   int* triangleIndex, float* distance, float* u, float* v, QVector3D* normal) const override
    {
        if (m_run.isCancelled()) {
            const int x = int(std::lround(origin.x() * m_output.width()));
            const int y = int(std::lround((1.0f - origin.y()) * m_output.height()));
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_lateRays;
            m_lateTiles.insert({x / m_tile.width(), y / m_tile.height()});
        }
        const int ray = m_rays.fetch_add(1);
        if (ray == m_stepAt)
            m_step();
        if (ray >= m_stepAt)
            while (!m_run.isCancelled())
                std::this_thread::yield();
        return m_inner.intersect(origin, direction, tNear, tFar, faceCulling, triangleIndex, distance, u, v, normal);
    }
    VRayTracer* clone() const override { return m_inner.clone(); }

    int lateRays() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lateRays;
    }
    int lateTiles() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return int(m_lateTiles.size());
    }

private:
    const VRayTracer& m_inner;
    CancelToken m_run;
    QSize m_output;
    QSize m_tile;
    int m_stepAt;
    std::function<void()> m_step;
    mutable std::atomic<int> m_rays{0};
    mutable std::mutex m_mutex;
    mutable int m_lateRays = 0;
    mutable std::set<std::pair<int, int>> m_lateTiles;
};

// How a thread is scheduled: its class and nice value.
using Scheduling = std::pair<int, int>;

Scheduling schedulingOf(pid_t thread)
{
    const testsupport::ThreadScheduling seen = testsupport::kernelSchedulingOfThread(thread);
    return {seen.policy, seen.nice};
}

// A UV tracer that notes, for every thread that casts a ray, how the kernel schedules
// it at that ray.
class ThreadNoting : public VRayTracer
{
public:
    explicit ThreadNoting(const VRayTracer& inner) : m_inner(inner) {}

    bool intersect(const QVector3D& origin, const QVector3D& direction, float tNear, float tFar, int faceCulling,
                   int* triangleIndex, float* distance, float* u, float* v, QVector3D* normal) const override
    {
        const pid_t thread = testsupport::currentThreadId();
        const Scheduling scheduling = schedulingOf(thread);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_seen[thread].insert(scheduling);
        }
        return m_inner.intersect(origin, direction, tNear, tFar, faceCulling, triangleIndex, distance, u, v, normal);
    }
    VRayTracer* clone() const override { return m_inner.clone(); }

    std::map<pid_t, std::set<Scheduling>> seen() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_seen;
    }

private:
    const VRayTracer& m_inner;
    mutable std::mutex m_mutex;
    mutable std::map<pid_t, std::set<Scheduling>> m_seen;
};

// The tiles run on threads of the work's batch class at the calling thread's nice
// value (the same share beside other programs), from their first ray on, however many
// tiles a thread runs; the calling thread (the GUI thread in the window) keeps its own.
// Once the call has returned, no thread that ran a tile is left in the work's class:
// such a thread would run whatever it is handed next (Qt's own image conversions, a
// file's reading the GUI thread waits for) behind the GUI thread at every wake-up.
TEST(TextureProjection, TilesRunAsWorkOnThreadsThatDoNotOutliveTheCall)
{
    Scene s = planeOverPlane(0.2f, rampTexture(16, 16));
    ProjectionInputs in = s.inputs(QSize(64, 64));
    in.tileSize = QSize(8, 8);
    ThreadNoting tracer(*s.uvTracer);
    in.uvTracer = &tracer;
    const pid_t caller = testsupport::currentThreadId();
    const Scheduling callerAtStart = schedulingOf(caller);
    ASSERT_EQ(callerAtStart.first, SCHED_OTHER) << "the test runs in another class already";
    ASSERT_TRUE(projectTexture(in).ok);

    const std::map<pid_t, std::set<Scheduling>> seen = tracer.seen();
    ASSERT_FALSE(seen.empty());
    const std::set<Scheduling> asWork{Scheduling(SCHED_BATCH, callerAtStart.second)};
    for (const auto& [thread, scheduling] : seen) {
        EXPECT_NE(thread, caller);
        EXPECT_EQ(scheduling, asWork) << "thread " << thread;
        const testsupport::ThreadScheduling after = testsupport::kernelSchedulingOfThread(thread);
        const bool goneOrAsTheCaller = !after.running() || Scheduling(after.policy, after.nice) == callerAtStart;
        EXPECT_TRUE(goneOrAsTheCaller) << "thread " << thread << " ran a tile and is still in class " << after.policy
                                       << " at nice " << after.nice;
    }
    EXPECT_EQ(schedulingOf(caller), callerAtStart);
    // Every thread of Qt's pool, whatever it ran before, takes a task in the normal class.
    const int poolThreads = QThreadPool::globalInstance()->maxThreadCount();
    std::mutex mutex;
    std::set<Scheduling> pooled;
    std::atomic<int> arrived{0};
    for (int i = 0; i < poolThreads; ++i)
        QThreadPool::globalInstance()->start([&] {
            // Each stays until all are there, so that every thread of the pool takes one.
            arrived.fetch_add(1);
            while (arrived.load() < poolThreads)
                std::this_thread::yield();
            const Scheduling scheduling = schedulingOf(testsupport::currentThreadId());
            std::lock_guard<std::mutex> lock(mutex);
            pooled.insert(scheduling);
        });
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(pooled, std::set<Scheduling>{callerAtStart});
}

// The step of a cancelled run: the run's own cancel, from inside a tile (the window's
// Cancel through the page), or the application told to exit while the projection
// waits (the window's Cancel or close button ending the application's loop).
struct CancelStep
{
    const char* name;
    bool exit;
};

void PrintTo(const CancelStep& step, std::ostream* out)
{
    *out << step.name;
}

class TextureProjectionCancel : public ::testing::TestWithParam<CancelStep>
{};

// 1024 x 1024 texels in tiles of 64 x 4, cancelled at the 2000th ray: the tiles running
// then end within the column they were in, none starts afterwards, and the result is
// cancelled without an image; a next run with a token of its own runs whole.
TEST_P(TextureProjectionCancel, DropsTheTilesNotStartedAndEndsTheRunningOnesWithinAColumn)
{
    Scene s = planeOverPlane(0.2f, rampTexture(16, 16));
    const QSize output(1024, 1024), tile(64, 4);
    ProjectionInputs in = s.inputs(output);
    in.tileSize = tile;
    const CancelToken run = in.cancel;
    QObject context;
    std::function<void()> step = [run] { run.cancel(); };
    if (GetParam().exit)
        step = [&context] {
            QMetaObject::invokeMethod(
                &context, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        };
    SteppingTracer tracer(*s.uvTracer, run, output, tile, 2000, step);
    in.uvTracer = &tracer;
    ProgressRecorder progress;
    ProjectionResult cancelled;
    QTimer::singleShot(0, &context, [&] {
        cancelled = projectTexture(in);
        QCoreApplication::exit(0);
    });
    EXPECT_EQ(QCoreApplication::exec(), 0);

    EXPECT_TRUE(run.isCancelled());
    EXPECT_FALSE(cancelled.ok);
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_EQ(cancelled.message, "The texture projection was cancelled.");
    EXPECT_TRUE(cancelled.image.isNull());
    EXPECT_EQ(progress.all().last().kind, ProgressRecord::Finished);
    // The projection's threads, as many as Qt's pool may run.
    const int runners = QThreadPool::globalInstance()->maxThreadCount();
    EXPECT_LE(tracer.lateTiles(), runners);
    EXPECT_LE(tracer.lateRays(), runners * tile.height());

    in.uvTracer = s.uvTracer.get();
    in.cancel = CancelToken();
    const ProjectionResult whole = projectTexture(in);
    EXPECT_TRUE(whole.ok);
    EXPECT_FALSE(whole.cancelled);
    EXPECT_EQ(whole.image.size(), output);
}

INSTANTIATE_TEST_SUITE_P(Steps, TextureProjectionCancel,
                         ::testing::Values(CancelStep{"CancelInATile", false}, CancelStep{"ExitDuringTheWait", true}),
                         [](const ::testing::TestParamInfo<CancelStep>& info) { return std::string(info.param.name); });
