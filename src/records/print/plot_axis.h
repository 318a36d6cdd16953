#pragma once

// What the plots' axes have in common: the window's and the certificate's.
namespace records::print {

// The tick step of an axis spanning `span` with at most `count` intervals
// (at least one): 1, 2 or 5 times a power of ten, the smallest of these
// that is not below span / count, so the ticks never crowd closer than
// asked and whole steps cover the span. No step (NaN) for a span that is
// no positive finite number.
double niceStep(double span, int count);

} // namespace records::print
