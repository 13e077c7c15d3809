// The few functions the engine's tables are made from, computed with the four arithmetic
// operations only (series instead of the library's), so that every machine builds the same
// tables bit for bit.
#pragma once

namespace rdl {

constexpr double kSeriesPi = 3.14159265358979323846;

// A series may stop once its terms only get smaller and the latest is below 2^-55 of the sum:
// every term after it is then less than half a unit in the sum's last place, so adding it
// would leave the sum as it is. The result is the same as summing all the terms.
constexpr bool SeriesDone(double term, double sum) {
    const double size = term < 0 ? -term : term;
    return size * 36028797018963968.0 < (sum < 0 ? -sum : sum);
}

constexpr double SeriesSin(double x) {
    while (x > kSeriesPi) x -= 2 * kSeriesPi;
    while (x < -kSeriesPi) x += 2 * kSeriesPi;
    double term = x;
    double sum = x;
    for (int n = 1; n < 30; ++n) {
        term *= -x * x / ((2.0 * n) * (2.0 * n + 1));
        sum += term;
        if (n >= 2 && SeriesDone(term, sum)) break;  // |x| <= pi: the terms shrink from n = 2
    }
    return sum;
}

constexpr double SeriesCos(double x) {
    return SeriesSin(x + kSeriesPi / 2);
}

// e^-x for x >= 0: the series on x / 2^k below 1/2, squared k times.
constexpr double SeriesExpNegative(double x) {
    int halvings = 0;
    while (x > 0.5 && halvings < 60) {
        x /= 2;
        ++halvings;
    }
    double term = 1;
    double sum = 1;
    for (int n = 1; n < 25; ++n) {
        term *= -x / n;
        sum += term;
        if (SeriesDone(term, sum)) break;  // x <= 1/2: the terms shrink from the first
    }
    for (int k = 0; k < halvings; ++k) sum *= sum;
    return sum;
}

constexpr double BesselI0(double x) {
    double term = 1;
    double sum = 1;
    for (int k = 1; k < 60; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (2.0 * k > x && SeriesDone(term, sum)) break;  // the terms shrink once 2k > x
    }
    return sum;
}

constexpr double SquareRoot(double x) {
    if (x <= 0) return 0;
    double r = x > 1 ? x : 1;
    for (int i = 0; i < 60; ++i) {
        const double next = 0.5 * (r + x / r);
        if (next == r) break;  // a value the step keeps, it keeps for good
        r = next;
    }
    return r;
}

}  // namespace rdl
