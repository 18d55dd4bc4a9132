#pragma once
// The falloff of the lattice deformation: a cubic in t = d² / R² that starts
// at 1 for t = 0 and ends just above 0 (0.000001) at t = 1, so that every
// neighbour found inside the kernel radius keeps a positive weight and the
// weight sum of a non-empty neighbourhood is never 0. The coefficients are
// stored with six decimals on purpose: the exact ninths would give the
// farthest neighbour a weight of 0.
//
// A plain value; R² = 0 leaves every coefficient 0 and every weight 1 (a NaN
// R² is not 0: its weights are NaN).
// No failure; callable from any thread.

namespace VelmPlugin {

struct LatticeFalloffKernel
{
    double radiusSquared = 0.0;
    double c3 = 0.0;
    double c2 = 0.0;
    double c1 = 0.0;

    void setRadiusSquared(double radiusSquared);
    double weight(double squaredDistance) const;
};

} // namespace VelmPlugin
