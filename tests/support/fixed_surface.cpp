// FixedSurface is header-only (the benchmarks use it without this library); this unit checks
// that the header stands on its own.
#include "support/fixed_surface.h"
