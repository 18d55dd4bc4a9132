#pragma once
// Developer diagnostics of the sparse Levenberg-Marquardt module: the nonzero
// pattern of a sparse matrix drawn as Encapsulated PostScript, a check of an
// analytic sparse Jacobian against a forward difference that grades every
// residual row, and a processor-time clock. Nothing in the application calls
// them.
//
// Same style as splm.h: records by pointer, int results, messages on stderr.
// Nothing here ends the process: a file that cannot be written or memory
// that cannot be had returns -1 after a message. The plot is written to a
// temporary file beside the target and renamed over it only when complete.
// Callbacks are trusted; every call may run on any thread.

#include "splm.h"

// blocks: nblocks records (first row, first column, end row, end column),
// colours: nblocks (red, green, blue) triples in 0..1. Without blocks
// (nblocks <= 0 or null) every entry is drawn; with blocks only the entries
// inside a block, block by block in its colour. 0 on success, -1 on failure.
int splm_crcsm2eps(int isCompressedRows, const void* matrix, const int* blocks, const double* colours, int nblocks,
                   const char* fileName);
int splm_crcsm2eps_crs(const splm_crsm* matrix, const int* blocks, const double* colours, int nblocks,
                       const char* fileName);
int splm_crcsm2eps_ccs(const splm_ccsm* matrix, const int* blocks, const double* colours, int nblocks,
                       const char* fileName);

// err receives one grade per residual: 1 where the Jacobian agrees with the
// forward difference of f at p, 0 where it disagrees or cannot be judged (a
// residual that is 0, or that the step does not change), a grade between.
// 0 on success, -1 when memory runs out (err then untouched).
int sparselm_chkjac_core(splm_residual_func f, const splm_ccsm* jacobian, const double* p, int nvars, int nobs,
                         void* adata, double* err);
int sparselm_chkjac_ccs(splm_residual_func f, splm_jac_ccs_func jac, const double* p, int nvars, int nobs, int Jnnz,
                        void* adata, double* err);
int sparselm_chkjac_crs(splm_residual_func f, splm_jac_crs_func jac, const double* p, int nvars, int nobs, int Jnnz,
                        void* adata, double* err);

// Processor time of the process in seconds.
double splm_seconds();
