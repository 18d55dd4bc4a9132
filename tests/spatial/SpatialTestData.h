#pragma once
// Random point sets shared by the spatial tests: reproducible from a seed.

#include <QVector3D>
#include <QVector>

#include <random>

inline QVector<QVector3D> randomPoints(int n, unsigned seed, float spread = 1.0f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-spread, spread);
    QVector<QVector3D> points;
    points.reserve(n);
    for (int i = 0; i < n; ++i)
        points.append(QVector3D(d(rng), d(rng), d(rng)));
    return points;
}
