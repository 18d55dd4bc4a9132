#pragma once
// Sparsity patterns for the Levenberg-Marquardt solve: the Jacobian pattern
// of a problem and the normal-equation (J^T J) pattern, one ordered map of
// coupled variables per variable, plus the conversions the core takes.
//
// All functions are pure over their arguments and run on the caller's
// thread. Indices out of range are outside the contract. A pattern that
// misses a coupling of some block is detected by the solver core, which then
// derives the structure from the Jacobian instead of solving a wrong system.

#include "mesh/VCompressedRows.h"
#include "optimization/OptimizationFramework01/sparselm-1.3-improved/splm.h"
#include "optimization/Problem.h"
#include "services/threads/CancelToken.h"

#include <QVector>

#include <map>

namespace SparseLMBackend {

// Key b in map a: variables a and b are coupled in J^T J; the value is 1.
using HessianPattern = QVector<std::map<int, int>>;

// Couples every two variables of every block; variableCount maps (empty
// when variableCount <= 0). Block variables must lie below variableCount.
HessianPattern computeHessianPattern(OptimizationFramework::Problem* problem, int variableCount);

// J^T J pattern functions of the core's shape; context is a SolveContext.
// They allocate the lower compressed-column structure of all variables (from
// the pool of large blocks, or the arrays a kept solver state holds from the
// previous solve), released with splm_ccsm_free; on exhausted memory AtA is
// left without arrays.
void fillHessianPattern(splm_crsm* jacobian, int nconvars, splm_ccsm* AtA, int lower, void* context);
void patternFromJacobianRows(splm_crsm* jacobian, int nconvars, splm_ccsm* AtA, int lower, void* context);

} // namespace SparseLMBackend

namespace OptimizationFramework {

// One row per residual listing its block's variables in ascending order.
Velm::VCompressedRows<int> computeJacobianPattern(Problem* problem);

// The size of computeJacobianPattern's rows, without making them: rows,
// entries (-1 above the int range), and the smallest and largest variable
// listed (both -1 without entries).
struct JacobianPatternSize
{
    int rows = 0;
    int entries = 0;
    int smallestVariable = -1;
    int largestVariable = -1;
    bool cancelled = false; // cut short: the rest is not to be used
};
// Both of these pass over every block (a second on a fine wrapping level):
// once cancel reads true they stop, say so (cancelled, false), and what they
// give is not to be used.
JacobianPatternSize jacobianPatternSize(Problem* problem, const Velm::CancelToken& cancel = Velm::CancelToken());

// Writes computeJacobianPattern's rows straight into a CRS matrix's arrays:
// rowPointers of rows + 1 entries, columnIndices of entries. False when the
// cancel cut it short.
bool writeJacobianPattern(Problem* problem, int* rowPointers, int* columnIndices,
                          const Velm::CancelToken& cancel = Velm::CancelToken());

} // namespace OptimizationFramework

// Pattern of a deformation graph with six variables per node (node k owns
// 6k .. 6k + 5): each node with itself and its neighbours, and all nodes
// influencing the vertices of one triangle (three indices per triangle; a
// trailing incomplete triangle is ignored).
SparseLMBackend::HessianPattern computeNodeGraphHessianPattern(const Velm::VCompressedRows<int>& nodeGraph,
                                                               const Velm::VCompressedRows<int>& influences,
                                                               const QVector<int>& triangles);
void addTriangleCouplings(const Velm::VCompressedRows<int>& influences, const QVector<int>& triangles,
                          SparseLMBackend::HessianPattern& pattern);

SparseLMBackend::HessianPattern hessianPatternFromGroups(const int* groupOffsets, const int* groupMembers,
                                                         int groupCount, int variableCount);
SparseLMBackend::HessianPattern hessianPatternFromRows(const QVector<int>& offsets, const QVector<int>& members,
                                                       int variableCount);

int hessianPatternEntryCount(const SparseLMBackend::HessianPattern& pattern);
// columnPointers: pattern.size() + 1 entries; rowIndices: room for the entry
// count. Writes keys k >= j of map j, ascending.
void hessianPatternToLowerCcs(const SparseLMBackend::HessianPattern& pattern, int* columnPointers, int* rowIndices);

// Debugging comparisons printing their findings with qDebug.
bool compareHessianPatterns(const SparseLMBackend::HessianPattern& a, const SparseLMBackend::HessianPattern& b);
void compareHessianPatternCounts(const SparseLMBackend::HessianPattern& a, const SparseLMBackend::HessianPattern& b);
