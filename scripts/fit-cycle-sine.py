#!/usr/bin/env python3
"""Fits the polynomial sine of engine/sources/CycleSine.h.

sin(2 pi r) for r in [-1/4, 1/4] is written r P(r^2); P of the given degree
is the Chebyshev interpolant of g(t) = sin(2 pi sqrt t) / sqrt t over
t in [0, 1/16], which is close to the minimax polynomial. Prints the
monomial coefficients and the largest error of r P(r^2) on a dense grid.
"""

import math
import sys


def chebyshev_interpolant(g, a, b, degree):
    n = degree + 1
    nodes = [math.cos(math.pi * (k + 0.5) / n) for k in range(n)]
    values = [g((u + 1.0) / 2.0 * (b - a) + a) for u in nodes]
    c = [2.0 / n * sum(values[k] * math.cos(math.pi * j * (k + 0.5) / n) for k in range(n)) for j in range(n)]
    c[0] /= 2.0
    # Chebyshev polynomials as monomials in u.
    T = [[1.0], [0.0, 1.0]]
    for j in range(2, n):
        nxt = [0.0] * (j + 1)
        for i, v in enumerate(T[j - 1]):
            nxt[i + 1] += 2.0 * v
        for i, v in enumerate(T[j - 2]):
            nxt[i] -= v
        T.append(nxt)
    in_u = [0.0] * n
    for j in range(n):
        for i, v in enumerate(T[j]):
            in_u[i] += c[j] * v
    # u = alpha t + beta
    alpha, beta = 2.0 / (b - a), -(a + b) / (b - a)
    in_t = [0.0] * n
    for i, v in enumerate(in_u):
        for k in range(i + 1):
            in_t[k] += v * math.comb(i, k) * alpha**k * beta ** (i - k)
    return in_t


def main():
    degree = int(sys.argv[1]) if len(sys.argv) > 1 else 4

    def g(t):
        if t == 0.0:
            return 2.0 * math.pi
        r = math.sqrt(t)
        return math.sin(2.0 * math.pi * r) / r

    coefficients = chebyshev_interpolant(g, 0.0, 1.0 / 16.0, degree)
    worst = 0.0
    points = 200000
    for i in range(points + 1):
        r = -0.25 + 0.5 * i / points
        p = 0.0
        for c in reversed(coefficients):
            p = p * r * r + c
        worst = max(worst, abs(r * p - math.sin(2.0 * math.pi * r)))
    for k, c in enumerate(coefficients):
        print(f"c{2 * k + 1} = {c!r}")
    print(f"largest error {worst:.3g} ({20.0 * math.log10(worst):.1f} dB)")


if __name__ == "__main__":
    main()
