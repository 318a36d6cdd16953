/*
 * Decides whether two reference settings are the same point: kind and unit must match exactly, and
 * values within a relative tolerance.
 */
#include "model/production/reference_source.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace model::production {

bool ReferenceSetting::sameAs(const ReferenceSetting &other) const
{
    if (temperature != other.temperature || unit != other.unit)
        return false;
    // A NaN or infinite value never matches, not even itself.
    if (!std::isfinite(value) || !std::isfinite(other.value))
        return false;
    // The same number, whichever way it was computed (50 as 0.5 * 100).
    const double scale = std::max({1.0, std::abs(value), std::abs(other.value)});
    return std::abs(value - other.value) <= 1e-9 * scale;
}

} // namespace model::production
