#pragma once

#include <QString>

#include <array>
#include <optional>

// How the standard values of the linearisation points are laid out over the
// calibration range. Pure; the page puts the texts into its five fields.
namespace model::stdpoints {

inline constexpr int kFields = 5;
using FieldTexts = std::array<QString, kFields>;

// The last usable point for a selected index of the points list: the index
// itself, except that no selection (or the single point, which the list
// never keeps) counts as two points, so a division always has a step.
int lastPointIndex(int selectedIndex);

// All five fields evenly from the zero text upwards, step (H - L) / n,
// three decimals ("0.000"); fields beyond point n continue the series.
FieldTexts equalDivision(const QString &zeroText, const QString &fullText, int n);

// For the temperature type: the standard values moved to temperatures whose
// Pt100 resistances lie on a 10 Ω grid, starting at the multiple of 10 Ω
// nearest the first point, each + 0.01 Ω. first/last are the texts of the
// fields 0 and n. nullopt when the resistance step per point is below about
// 2.5 Ω: the even division then stays.
std::optional<FieldTexts> pt100Rounding(const QString &firstText, const QString &lastText, int n);

} // namespace model::stdpoints
