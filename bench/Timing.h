#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

// How long a piece of work takes on the wall clock, and the median of such figures.
inline double secondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
