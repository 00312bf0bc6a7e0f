#!/usr/bin/env python3
"""Writes engine/sources/WaveFoldTable.h from a markdown table of the wave
folder's Chebyshev rows: a header row "| L | c0 | ... | c12 |" followed by
thirteen rows, one per breakpoint of L = fold depth / 6, each with its
thirteen coefficients c0..c12. The values are copied as written.

usage: copy-fold-table.py TABLE.md [OUTPUT.h]
"""

import pathlib
import sys

COEFFICIENTS = 13


def read_rows(text):
    lines = text.splitlines()
    for i, line in enumerate(lines):
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if cells[:2] == ["L", "c0"] and len(cells) == COEFFICIENTS + 1:
            rows = []
            for body in lines[i + 2:]:
                if not body.strip().startswith("|"):
                    break
                values = [c.strip() for c in body.strip().strip("|").split("|")]
                rows.append((values[0], values[1:]))
            return rows
    raise SystemExit("no fold table with a header | L | c0 | ... | c12 | was found")


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    rows = read_rows(pathlib.Path(sys.argv[1]).read_text(encoding="utf-8"))
    if len(rows) != COEFFICIENTS or any(len(c) != COEFFICIENTS for _, c in rows):
        raise SystemExit("the fold table must have 13 rows of 13 coefficients")
    for breakpoint, coefficients in rows:
        for v in [breakpoint, *coefficients]:
            float(v)  # every cell is a number

    root = pathlib.Path(__file__).resolve().parent.parent
    out = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else root / "engine/sources/WaveFoldTable.h"
    body = []
    body.append("#pragma once")
    body.append("")
    body.append("// Written by scripts/copy-fold-table.py; do not edit by hand.")
    body.append("")
    body.append("#include <array>")
    body.append("")
    body.append("namespace velmor::wavefold")
    body.append("{")
    body.append("")
    body.append("inline constexpr int rowCount = 13;")
    body.append("inline constexpr int coefficientCount = 13;")
    body.append("")
    body.append("/** The fold depth / 6 at which each row holds. */")
    body.append("inline constexpr std::array<double, rowCount> breakpoints{ " +
                ", ".join(b for b, _ in rows) + " };")
    body.append("")
    body.append("/** The Chebyshev coefficients c0..c12 of the asymmetric fold curve at each breakpoint. */")
    body.append("inline constexpr std::array<std::array<double, coefficientCount>, rowCount> rows{ {")
    for _, coefficients in rows:
        body.append("    { " + ", ".join(coefficients) + " },")
    body.append("} };")
    body.append("")
    body.append("} // namespace velmor::wavefold")
    out.write_text("\n".join(body) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main()
