#include "modules/lattice/LatticeWorker.h"

#include "modules/lattice/LatticeDeformation.h"

#include <algorithm>

namespace VelmPlugin {

LatticeWorker::LatticeWorker(const QVector<QVector3D>& points, const QVector<QVector3D>& referenceOriginal,
                             const QVector<QVector3D>& referenceDeformed, int neighbourCount, QObject* parent)
    : QObject(parent), points(points), referenceOriginal(referenceOriginal), referenceDeformed(referenceDeformed),
      neighbourCount(neighbourCount)
{}

void LatticeWorker::start()
{
    // A negative count finds nothing rather than wrapping round to a huge one.
    const unsigned k = unsigned(std::max(neighbourCount, 0));
    emit finished(computeLatticeDeformation(points, referenceOriginal, referenceDeformed, k, nullptr, cancelRequest));
}

} // namespace VelmPlugin
