// The scene of the lattice benchmarks, at the size of a real base mesh with several
// components. Built once per process on first use.
#pragma once

#include <QVector3D>
#include <QVector>

#include <cmath>
#include <random>

namespace latticebench {

struct Scene
{
    QVector<QVector3D> points, original, deformed;
};

// The wrapped part: 20k vertices on a unit sphere (a head), swollen and
// shifted a little. The other components: 200 small clusters of 1000 points
// each (eyes, teeth, hair pieces) scattered just off its surface.
inline const Scene& scene()
{
    static const Scene s = [] {
        Scene scene;
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        auto direction = [&] {
            for (;;) {
                const QVector3D d(unit(random), unit(random), unit(random));
                if (d.lengthSquared() > 1e-4f && d.lengthSquared() <= 1.0f)
                    return d.normalized();
            }
        };
        for (int i = 0; i < 20000; ++i) {
            const QVector3D d = direction();
            scene.original.append(d);
            scene.deformed.append(d * 1.1f + QVector3D(0.05f * d.y(), 0.0f, 0.02f));
        }
        for (int c = 0; c < 200; ++c) {
            const QVector3D centre = direction() * 1.08f;
            for (int i = 0; i < 1000; ++i)
                scene.points.append(centre + direction() * (0.05f * std::abs(unit(random))));
        }
        return scene;
    }();
    return s;
}

} // namespace latticebench
