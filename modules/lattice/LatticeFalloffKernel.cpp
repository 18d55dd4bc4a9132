#include "modules/lattice/LatticeFalloffKernel.h"

namespace VelmPlugin {

void LatticeFalloffKernel::setRadiusSquared(double r2)
{
    radiusSquared = r2;
    c3 = 0.0;
    c2 = 0.0;
    c1 = 0.0;
    // A NaN radius is "not 0" as well and yields NaN weights, as the formula says.
    if (r2 != 0.0) {
        c3 = -0.444444 / (r2 * r2 * r2);
        c2 = 1.888889 / (r2 * r2);
        c1 = -2.444444 / r2;
    }
}

double LatticeFalloffKernel::weight(double d2) const
{
    return c3 * d2 * (d2 * d2) + c2 * (d2 * d2) + c1 * d2 + 1.0;
}

} // namespace VelmPlugin
