#include "records/jobgauge.h"

#include <algorithm>
#include <cmath>

int GaugeValue(double percent)
{
    // Round half to even, as the platform's Round did, independent of the current rounding mode.
    double whole = std::floor(percent);
    double fraction = percent - whole;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0))
        whole += 1.0;
    return static_cast<int>(std::clamp(whole, 0.0, 100.0));
}
