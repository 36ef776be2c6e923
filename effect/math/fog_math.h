#pragma once

// The fog integral's own elementary functions: double precision with SSE2 arithmetic alone (no x87, no FMA),
// so every target computes the same bits for the same inputs, whatever the caller's x87 control word.
// Each result is within 0.52 ulp of the exact value over the whole domain; special values (NaN, ±∞, ±0,
// subnormal inputs and results, overflow, underflow) are those of the C standard's functions of the same
// name. The floating-point exception flags they raise are not part of their contract.
//
// They assume the MXCSR's round-to-nearest mode, the default of every thread on every target; under
// another rounding mode the results stay finite and close (a few ulp) but no longer meet the bound.
// Nothing here allocates, throws or touches global state.
namespace fogmath {

double exp(double x);
double log(double x);
double log1p(double x);
double expm1(double x);
double pow(double x, double y);

}  // namespace fogmath
