// The tests of this binary compare the program's stamps with "today": one pinned day for the run.
#include "support/clock.h"

namespace {
[[maybe_unused]] const bool kPinned = tarnik::test::pin_today();
}  // namespace
