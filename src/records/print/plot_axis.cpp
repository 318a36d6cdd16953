#include "records/print/plot_axis.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace records::print {

double niceStep(double span, int count)
{
    const double raw = span / std::max(1, count);
    if (!std::isfinite(raw) || !(raw > 0.0))
        return std::numeric_limits<double>::quiet_NaN();
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    // A span that is a whole number of nice steps but for the last bits of
    // its arithmetic (0.6 / 3) keeps that step instead of the next one up.
    constexpr double kSlack = 1.0 + 1e-9;
    for (double m : {1.0, 2.0, 5.0}) {
        if (raw <= m * magnitude * kSlack)
            return m * magnitude;
    }
    return 10.0 * magnitude;
}

} // namespace records::print
