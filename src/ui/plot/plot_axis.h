#pragma once

#include "records/print/plot_axis.h"

// What the plots' axes have in common: one rule for the window's plots and
// the certificate's (records/print).
namespace ui::plot {

using records::print::niceStep;

} // namespace ui::plot
