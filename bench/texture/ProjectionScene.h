// The scene of the texture projection benchmarks: a scan of about 500k triangles
// (a UV sphere) with a 4096 x 4096 texture, and a coarser sphere inside it whose
// layout covers the whole UV square. Built once per process on first use.
#pragma once

#include "modules/texture/TextureProjection.h"
#include "spatial/VRayTracerEmbree.h"

#include <QImage>
#include <QSize>
#include <QVector2D>
#include <QVector3D>
#include <QVector>

#include <cmath>
#include <memory>

namespace projectionbench {

struct Sphere
{
    QVector<QVector3D> vertices;
    QVector<QVector3D> normals;
    QVector<QVector2D> texCoords;
    QVector<int> triangles;
};

// (n + 1) x (n + 1) vertices over longitude and latitude; texture coordinate
// (longitude, latitude) in [0, 1]^2, two triangles per cell.
inline Sphere uvSphere(int n, float radius)
{
    Sphere s;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const double u = double(i) / n, v = double(j) / n;
            const double phi = 2 * M_PI * u, theta = M_PI * (v - 0.5);
            const QVector3D n3(float(std::cos(theta) * std::cos(phi)), float(std::cos(theta) * std::sin(phi)),
                               float(std::sin(theta)));
            s.vertices << radius * n3;
            s.normals << n3;
            s.texCoords << QVector2D(float(u), float(v));
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i;
            s.triangles << a << a + 1 << a + n + 2 << a << a + n + 2 << a + n + 1;
        }
    return s;
}

struct Scene
{
    Sphere scan = uvSphere(500, 1.0f);  // 500,000 triangles
    Sphere base = uvSphere(120, 0.97f); // 28,800 triangles
    QImage texture;
    std::unique_ptr<Velm::VRayTracerEmbree> scanTracer;
    std::unique_ptr<Velm::VRayTracerEmbree> uvTracer;

    Scene()
    {
        texture = QImage(4096, 4096, QImage::Format_RGB32);
        for (int y = 0; y < texture.height(); ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(texture.scanLine(y));
            for (int x = 0; x < texture.width(); ++x)
                line[x] = qRgb(x & 255, y & 255, (x ^ y) & 255);
        }
        scanTracer = std::make_unique<Velm::VRayTracerEmbree>(scan.vertices, scan.triangles, true);
        uvTracer = std::make_unique<Velm::VRayTracerEmbree>(base.texCoords, base.triangles);
    }
};

inline Scene& scene()
{
    static Scene s;
    return s;
}

// The projection of the scan's texture onto the base, 4096 x 4096 texels.
inline Velm::VTextureProjectionTools::ProjectionInputs inputs(const Scene& s)
{
    Velm::VTextureProjectionTools::ProjectionInputs in;
    in.sourceTexCoords = s.scan.texCoords;
    in.sourceTexCoordIndices = s.scan.triangles;
    in.sourceTexture = s.texture;
    in.sourceTracer = s.scanTracer.get();
    in.targetVertices = s.base.vertices;
    in.targetNormals = s.base.normals;
    in.targetTriangles = s.base.triangles;
    in.uvTracer = s.uvTracer.get();
    in.outputSize = QSize(4096, 4096);
    return in;
}

} // namespace projectionbench
