/*
 * Checks a residual-block problem, runs the sparse Levenberg-Marquardt core on it and turns the
 * core's info array into a SolveReport. solveSparseLM measures the Jacobian structure first,
 * because the core needs its size and the variable range must be known before anything is read
 * through it. The core then calls back for residuals, Jacobians and iteration notices, handing
 * over the SolveContext each time. That context remembers where the Jacobian structure was written
 * and whether the problem has thrown. Once it has, the residual and Jacobian callbacks no longer
 * call the problem and deliver NaN instead.
 */
#include "optimization/SparseLMBackend.h"

#include "optimization/ProblemEvaluation.h"
#include "optimization/SolveContext.h"

#include <QDebug>
#include <QElapsedTimer>

#include <algorithm>
#include <exception>
#include <limits>

namespace SparseLMBackend {

namespace {

const double defaultOptions[SPLM_OPTS_SIZE] = {1e-9, 1e-4, 1e-4, 0.0, 1e-3, 1.0};

// Runs a problem callback, turning any exception into a recorded failure.
template <typename Call>
bool guarded(SolveContext* ctx, Call call)
{
    try {
        call();
        return true;
    } catch (const char* text) {
        // Text thrown as const char* or QString is no std::exception; without handlers of their
        // own both would reach the last one and lose their message.
        ctx->failure = QString::fromUtf8(text);
    } catch (const QString& text) {
        ctx->failure = text;
    } catch (const std::exception& error) {
        ctx->failure = QString::fromUtf8(error.what());
    } catch (...) {
        ctx->failure = QStringLiteral("unknown exception in the problem");
    }
    // Stays set for the rest of the solve. The residual and Jacobian callbacks test it before they
    // call guarded again, so they do not overwrite the recorded text.
    ctx->failed = true;
    return false;
}

void fillNaN(double* values, int count)
{
    // NaN rather than zero, since zero residuals would look like a perfect fit.
    std::fill(values, values + count, std::numeric_limits<double>::quiet_NaN());
}

// Tells the caller's observer that the solve is still at work.
void reportWorking(const SolveContext& ctx)
{
    if (ctx.working)
        ctx.working(ctx.workingData);
}

SolveReport reportFromInfo(const double* info, const SolveContext& ctx, const splm_run_extras* extras = nullptr)
{
    SolveReport report;
    // Null on the exits before the core has run; the timings and iterative counts then keep their
    // zeros.
    if (extras) {
        report.normalEquationsSeconds = extras->normalEquationsSeconds;
        report.linearSolveSeconds = extras->linearSolveSeconds;
        report.iterativeSolves = extras->iterativeSolves;
        report.iterativeIterations = extras->iterativeIterations;
        report.iterativeFailures = extras->iterativeFailures;
    }
    report.initialSquaredNorm = info[SPLM_INFO_INITIAL_SQNORM];
    report.finalSquaredNorm = info[SPLM_INFO_FINAL_SQNORM];
    report.gradientInfNorm = info[SPLM_INFO_GRADIENT_INFNORM];
    report.stepSquaredNorm = info[SPLM_INFO_STEP_SQNORM];
    // The info array holds doubles only, so reasons and counts are converted back to int.
    report.iterations = int(info[SPLM_INFO_ITERATIONS]);
    report.stopReason = int(info[SPLM_INFO_REASON]);
    report.functionEvaluations = int(info[SPLM_INFO_FUNCTION_EVALUATIONS]);
    report.jacobianEvaluations = int(info[SPLM_INFO_JACOBIAN_EVALUATIONS]);
    report.linearSolves = int(info[SPLM_INFO_LINEAR_SOLVES]);
    report.jacobianSeconds = ctx.jacobianMilliseconds / 1000.0;
    // A recorded exception outranks the reason in info: the core saw only NaN, or never ran, and
    // cannot know that the problem threw.
    if (ctx.failed) {
        report.stopReason = SPLM_STOP_INVALID_PROBLEM;
        report.message = ctx.failure;
    }
    return report;
}

void printReport(const double* info, const SolveReport& report, const SolveContext& ctx)
{
    qDebug() << "Finished after" << info[SPLM_INFO_ITERATIONS] << "iterations"
             << "initial ||e||_2:" << info[SPLM_INFO_INITIAL_SQNORM]
             << ", finish ||e||_2:" << info[SPLM_INFO_FINAL_SQNORM]
             << ", ||J^T e||_inf:" << info[SPLM_INFO_GRADIENT_INFNORM] << ", ||dp||_2:" << info[SPLM_INFO_STEP_SQNORM];
    // The reason comes from the report and not from info, which still holds the core's own when
    // the problem threw.
    qDebug() << "Reason:" << stopReasonText(report.stopReason) << "nFuncs:" << info[SPLM_INFO_FUNCTION_EVALUATIONS]
             << "nJacs" << info[SPLM_INFO_JACOBIAN_EVALUATIONS]
             << "linear systems solved:" << info[SPLM_INFO_LINEAR_SOLVES] << "Jac elapsed"
             << ctx.jacobianMilliseconds / 1000.0 << "normal equations" << report.normalEquationsSeconds
             << "step solves" << report.linearSolveSeconds;
    if (report.iterativeSolves > 0)
        qDebug() << "Iterative solves:" << report.iterativeSolves << "iterations" << report.iterativeIterations
                 << "not converged" << report.iterativeFailures;
    if (!report.message.isEmpty())
        qDebug() << "Problem error:" << report.message;
}

} // namespace

bool SolveReport::succeeded() const
{
    return stopReason == SPLM_STOP_SMALL_GRADIENT || stopReason == SPLM_STOP_SMALL_STEP || stopReason == SPLM_STOP_ITMAX
           || stopReason == SPLM_STOP_SMALL_RESIDUAL;
}

QString stopReasonText(int reason)
{
    switch (reason) {
    case SPLM_STOP_SMALL_GRADIENT:
        return QStringLiteral("stopped by small gradient J^T e");
    case SPLM_STOP_SMALL_STEP:
        return QStringLiteral("stopped by small dp");
    case SPLM_STOP_ITMAX:
        return QStringLiteral("stopped by itmax");
    case SPLM_STOP_SINGULAR:
        return QStringLiteral("singular matrix. Restart from current p with increased mu");
    case SPLM_STOP_DAMPING_OVERFLOW:
        return QStringLiteral("too many failed attempts to increase damping. Restart with increased mu");
    case SPLM_STOP_SMALL_RESIDUAL:
        return QStringLiteral("stopped by small ||e||_2");
    case SPLM_STOP_INVALID_VALUES:
        return QStringLiteral("stopped by invalid (i.e. NaN or Inf) \"func\" values. User error");
    case SPLM_STOP_OUT_OF_MEMORY:
        return QStringLiteral("out of memory");
    case SPLM_STOP_ANALYSIS_FAILED:
        return QStringLiteral("symbolic analysis of the normal equations failed");
    case SPLM_STOP_EMPTY_COLUMN:
        return QStringLiteral("a variable is used by no residual (empty column of J^T J)");
    case SPLM_STOP_INVALID_ARGUMENTS:
        return QStringLiteral("invalid arguments (more variables than residuals, bad options)");
    case SPLM_STOP_PATTERN_MISMATCH:
        return QStringLiteral("the normal-equation pattern does not match the problem");
    case SPLM_STOP_INVALID_PROBLEM:
        return QStringLiteral("invalid problem");
    case SPLM_STOP_CANCELLED:
        return QStringLiteral("cancelled");
    default:
        return QStringLiteral("UNKNOWN reason. Possibly memory error");
    }
}

int evaluateResiduals(double* p, double* hx, int, int nobs, void* context)
{
    auto* ctx = static_cast<SolveContext*>(context);
    // Only a call that returns can change this. An exception leaves it true, so the NaN values go
    // back as a finished evaluation and not as a cancelled one.
    bool complete = true;
    if (ctx->failed || !guarded(ctx, [&] {
            complete = OptimizationFramework::computeProblemResiduals(p, hx, ctx->problem, ctx->cancel);
        }))
        fillNaN(hx, nobs);
    // The values are only partly written here, so the observer is not told of progress.
    if (!complete)
        return SPLM_EVALUATION_CANCELLED;
    reportWorking(*ctx);
    return SPLM_EVALUATED;
}

int evaluateJacobian(double* p, splm_crsm* jacobian, int nvars, int nobs, void* context)
{
    auto* ctx = static_cast<SolveContext*>(context);
    QElapsedTimer timer;
    timer.start();
    jacobian->nc = nvars;
    jacobian->nr = nobs;
    bool complete = true;
    // Both pointers start as null, so the first call writes the structure. Later calls with the
    // same arrays skip it and compute values only.
    if (ctx->jacobianRowsWritten != jacobian->rowPointers || ctx->jacobianColumnsWritten != jacobian->columnIndices) {
        // The structure goes straight into the core's arrays, which keep it
        // through the solve: a copy of it would hold hundreds of megabytes
        // on the finest wrapping level.
        if (ctx->failed
            || !guarded(ctx,
                        [&] {
                            complete = OptimizationFramework::writeJacobianPattern(
                                ctx->problem, jacobian->rowPointers, jacobian->columnIndices, ctx->cancel);
                        })
            || !complete) {
            // No structure to write (or one cut short by the cancel): an empty
            // Jacobian of non-finite values.
            std::fill(jacobian->rowPointers, jacobian->rowPointers + nobs + 1, 0);
            jacobian->nnz = 0;
            // Forgetting the row array is enough to make the next call write the structure again,
            // as either pointer differing triggers it.
            ctx->jacobianRowsWritten = nullptr;
            return complete ? SPLM_EVALUATED : SPLM_EVALUATION_CANCELLED;
        }
        ctx->jacobianRowsWritten = jacobian->rowPointers;
        ctx->jacobianColumnsWritten = jacobian->columnIndices;
    }
    // The last row pointer is the total number of entries: two rows of three give 0, 3, 6 and so
    // 6. It is set before the values are computed because the NaN fill below relies on it.
    jacobian->nnz = jacobian->rowPointers[nobs];
    // Without a value array only the structure is wanted. Such a call adds nothing to the Jacobian
    // time.
    if (!jacobian->values)
        return SPLM_EVALUATED;
    if (ctx->failed || !guarded(ctx, [&] {
            complete = assembleSparseJacobian(ctx->problem, p, jacobian->rowPointers, jacobian->columnIndices,
                                              jacobian->values, ctx->cancel);
        }))
        fillNaN(jacobian->values, jacobian->nnz);
    // Includes writing the structure when this call did so, and counts cancelled evaluations too.
    // Each call adds whole milliseconds.
    ctx->jacobianMilliseconds += timer.elapsed();
    if (!complete)
        return SPLM_EVALUATION_CANCELLED;
    reportWorking(*ctx);
    return SPLM_EVALUATED;
}

void notifyIteration(void* context, double* p, int nvars, int stop)
{
    auto* ctx = static_cast<SolveContext*>(context);
    if (ctx->updateFunctor)
        ctx->updateFunctor->operator()(p, nvars, stop);
}

SolveReport solveSparseLM(OptimizationFramework::Problem* problem, int maxIterations, bool verbose,
                          QVector<double>* variables, HessianPattern* pattern,
                          OptimizationFramework::OptimizationUpdateFunctor* updateFunctor, const double* options,
                          int blasThreads, SymbolicAnalysisCache* cache, const IterativeStepSolve* iterative,
                          const Velm::CancelToken& cancel, Velm::LateReleaseItem* cancelledArrays)
{
    SolveContext ctx;
    ctx.cancel = cancel;
    // Taken over even when minimumUnknowns is 0, so the observer also hears from solves that use
    // factorisations alone.
    if (iterative) {
        ctx.working = iterative->working;
        ctx.workingData = iterative->workingData;
    }
    ctx.problem = problem;
    ctx.hessianPattern = pattern;
    ctx.updateFunctor = updateFunctor;
    ctx.cache = cache;
    // Zeroed so that an early return gives a report whose numbers are all zero apart from the
    // reason set there.
    double info[SPLM_INFO_SIZE] = {};
    if (!problem || !variables) {
        info[SPLM_INFO_REASON] = SPLM_STOP_INVALID_ARGUMENTS;
        return reportFromInfo(info, ctx);
    }

    int nResiduals = 0;
    OptimizationFramework::JacobianPatternSize structure;
    // Counting already calls the problem, which may throw, so it needs the same protection as the
    // callbacks.
    const bool built = guarded(&ctx, [&] {
        structure = OptimizationFramework::jacobianPatternSize(problem, cancel);
        nResiduals = problem->residualCount();
    });
    // No reason is set in info because the failure recorded in ctx makes the report say invalid
    // problem.
    if (!built)
        return reportFromInfo(info, ctx);
    // Tested before the entry count, since a count that was cut short says nothing about the
    // problem's size.
    if (structure.cancelled) {
        info[SPLM_INFO_REASON] = SPLM_STOP_CANCELLED;
        return reportFromInfo(info, ctx);
    }
    if (structure.entries < 0) {
        info[SPLM_INFO_REASON] = SPLM_STOP_OUT_OF_MEMORY;
        return reportFromInfo(info, ctx);
    }
    const int nnz = structure.entries;
    const int maxIndex = structure.largestVariable;
    // Valid indices run from 0 to nVars - 1: with 12 variables 11 passes and 12 is refused below.
    // The smallest index is checked only when there are entries, as otherwise no block supplied
    // one.
    const int nVars = variables->size();
    if (verbose)
        qDebug() << "nVars" << nVars << "nResiduals" << nResiduals << "nnz" << nnz << "nBlocks"
                 << problem->blockCount();

    // A block variable beyond the variable vector would be read and written
    // outside it: refuse the problem rather than corrupt memory.
    if (maxIndex >= nVars || (structure.entries > 0 && structure.smallestVariable < 0)) {
        qWarning() << "solveSparseLM: a block uses a variable outside the variable vector";
        info[SPLM_INFO_REASON] = SPLM_STOP_INVALID_ARGUMENTS;
        return reportFromInfo(info, ctx);
    }

    // The caller's array replaces the defaults as a whole; single values are not merged.
    const double* opts = options ? options : defaultOptions;
    splm_run_extras extras;
    extras.keptSolver = cache ? cache->solverState() : nullptr;
    extras.blasThreads = blasThreads;
    // Declared outside the if because extras keeps its address until the core returns. With
    // minimumUnknowns at 0 or below, extras.iterative is left as it was constructed and these
    // settings are not handed over.
    splm_pcg_settings pcg{};
    if (iterative && iterative->minimumUnknowns > 0) {
        pcg.minimumOrder = iterative->minimumUnknowns;
        pcg.blockSize = iterative->blockSize;
        pcg.tolerance = iterative->tolerance;
        pcg.modelTolerance = iterative->modelTolerance;
        pcg.maxIterations = iterative->maxIterations;
        pcg.warmStart = iterative->warmStart ? 1 : 0;
        if (iterative->working) {
            // A lambda without captures converts to the plain function pointer needed here, so the
            // context travels through progressData.
            pcg.progress = [](void* context, int) { reportWorking(*static_cast<SolveContext*>(context)); };
            pcg.progressData = &ctx;
        }
        extras.iterative = &pcg;
    }
    const SymbolicAnalysisCache::LowerStructure* given = cache ? cache->givenStructure() : nullptr;
    // A pattern passed by the caller takes precedence over the cache's structure. The last column
    // pointer is the entry count: a full lower triangle of order 3 has pointers 0, 3, 5, 6 and so
    // 6 entries. The emptiness test comes first because back() on an empty vector is undefined.
    if (!pattern && given && given->order > 0 && !given->columnPointers.empty())
        extras.lowerNonzeros = given->columnPointers.back();
    extras.cancel = cancel;
    extras.cancelledArrays = cancelledArrays;
    // The core works directly in the caller's vector. data() first detaches it from copies that
    // share its storage, so those keep the starting values. The observer must not resize the
    // vector meanwhile, as that could leave the core with a dangling pointer.
    splm_run_jac_crs_observed_extras(evaluateResiduals, SparseLMBackend::evaluateJacobian, fillHessianPattern,
                                     variables->data(), nullptr, nVars, 0, nResiduals, nnz, -1, maxIterations, opts,
                                     info, &ctx, notifyIteration, &extras);
    // Built only now, because the core fills info and the timings in extras during the run, and
    // the callbacks may have recorded a failure in ctx.
    SolveReport report = reportFromInfo(info, ctx, &extras);
    if (verbose)
        printReport(info, report, ctx);
    return report;
}

} // namespace SparseLMBackend
