// A confidence interval: the lowest and highest value it holds.
#pragma once

namespace stakka {

struct Interval {
    double low = 0.0;
    double high = 0.0;
    friend bool operator==(const Interval&, const Interval&) = default;
};

}  // namespace stakka
