#pragma once

#include <cstdio>

// One figure for the report bench/run makes: a line of its own on standard output, beside the
// lines a person reads, so that the benchmarks keep printing what they always printed.
//
//   @figure <TAB> name <TAB> value <TAB> unit <TAB> anchor <TAB> anchor's value <TAB> goal
//
// The anchor is what the figure is measured against in the same run (an echo, the sqlite3
// shell, a minimal Qt window); the goal is what bench/run checks: "ratio <= 1.2" or
// "ratio >= 1" against the anchor, "value <= 100" against the figure itself, or nothing.
// Names carry no tabs; bench/run keys the report by the benchmark and the name.
struct BenchFigure
{
    const char *name;
    double value;
    const char *unit;
    const char *anchor = "";
    double anchorValue = 0;
    const char *goal = "";
};

inline void reportFigure(const BenchFigure &figure)
{
    std::printf("@figure\t%s\t%.6g\t%s\t%s\t%.6g\t%s\n",
                figure.name,
                figure.value,
                figure.unit,
                figure.anchor,
                figure.anchorValue,
                figure.goal);
    std::fflush(stdout);
}
