// The series the tables are made from stop early; they must give the bits every term would.
#include "engine/series_math.h"

#include <gtest/gtest.h>

#include <cstring>

namespace rdl {
namespace {

// Every term, as the series were summed before they learned to stop.
double AllTermsSin(double x) {
    while (x > kSeriesPi) x -= 2 * kSeriesPi;
    while (x < -kSeriesPi) x += 2 * kSeriesPi;
    double term = x;
    double sum = x;
    for (int n = 1; n < 30; ++n) {
        // Each term comes from the one before: at n = 1 the factor is -x * x / 6, which turns x
        // into -x³/6. Rounding depends on the order of these operations, so even an algebraically
        // equal regrouping could change the last bits.
        term *= -x * x / ((2.0 * n) * (2.0 * n + 1));
        sum += term;
    }
    return sum;
}

double AllTermsExpNegative(double x) {
    int halvings = 0;
    // Halving brings x to 0.5 or less, where the series shrinks fast: 3 becomes 1.5, 0.75, 0.375
    // in three halvings.
    while (x > 0.5 && halvings < 60) {
        x /= 2;
        ++halvings;
    }
    double term = 1;
    double sum = 1;
    for (int n = 1; n < 25; ++n) {
        term *= -x / n;
        sum += term;
    }
    // Each squaring undoes one halving, since exp(-x) is exp(-x/2) squared.
    for (int k = 0; k < halvings; ++k) sum *= sum;
    return sum;
}

double AllTermsBesselI0(double x) {
    double term = 1;
    double sum = 1;
    for (int k = 1; k < 60; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

double AllStepsSquareRoot(double x) {
    // Without this, x = 0 would halve r at each step and end at a tiny nonzero value.
    if (x <= 0) return 0;
    // Starting at or above the root keeps r positive: 0.25 starts at 1, then goes to 0.625.
    double r = x > 1 ? x : 1;
    for (int i = 0; i < 60; ++i) r = 0.5 * (r + x / r);
    return r;
}

bool SameBits(double a, double b) {
    // Unlike ==, this tells 0.0 from -0.0.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(SeriesMathTest, StoppingEarlyGivesTheBitsOfEveryTerm) {
    struct Case {
        const char* name;
        double (*stopped)(double);
        double (*full)(double);
        double from, to;  // the inputs the tables and filters use, and beyond
    };
    const Case cases[] = {
        {"sin", SeriesSin, AllTermsSin, -40.0, 40.0},
        {"exp", SeriesExpNegative, AllTermsExpNegative, 0.0, 60.0},
        {"I0", BesselI0, AllTermsBesselI0, 0.0, 25.0},
        {"sqrt", SquareRoot, AllStepsSquareRoot, 0.0, 1500.0},
    };
    constexpr int kPoints = 200000;
    for (const Case& c : cases) {
        int differing = 0;
        double first = 0;
        for (int i = 0; i <= kPoints; ++i) {
            // Computed afresh from i, so rounding doesn't build up and both ends are tested.
            const double x = c.from + (c.to - c.from) * i / kPoints;
            if (!SameBits(c.stopped(x), c.full(x))) {
                if (differing++ == 0) first = x;
            }
        }
        EXPECT_EQ(differing, 0) << c.name << " differs first at " << first;
    }
}

}  // namespace
}  // namespace rdl
