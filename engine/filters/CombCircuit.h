#pragma once

#include <array>

namespace velmor
{

struct CombCircuit;

/** First-order all-pass frequency transformation of a fourth-order polynomial
    in z^-1: the sum over m of p[m] (a + z^-1)^m (1 + a z^-1)^(4 - m). With
    a = 0 the polynomial comes back unchanged. */
std::array<double, 5> warpPolynomial (double a, const std::array<double, 5>& p) noexcept;

/** Table part of the comb circuit design for resonance r and character h
    (both 0..1): interpolates the design tables, stabilises the feedback,
    applies the segment's gain grid, sets the tone multiplier, angular step
    and phase term, and warps every polynomial from 96 kHz to the circuit's
    internal rate. Runs on the audio thread; reads the prebuilt tables only. */
void designCombCircuitCoefficients (CombCircuit& circuit, double r, double h) noexcept;

} // namespace velmor
