// Runs a test at every width of the bulk pass, for the tests that compare
// the pass with a plain model.
#pragma once

#include <gtest/gtest.h>

#include "bulk/bulk_pass.hpp"

// Runs test at each width of the bulk pass that the processor has, none
// included, until one fails; the widest is in use again afterwards,
// however test ended.
template <typename Test>
void at_every_width(Test test) {
  struct restore {
    ~restore() { use_bulk_width(widest_bulk_width()); }
  } widest;
  for (const bulk_width width : ALL_BULK_WIDTHS) {
    if (!bulk_width_available(width)) continue;
    SCOPED_TRACE(testing::Message() << "width " << bulk_width_name(width));
    use_bulk_width(width);
    test();
    if (testing::Test::HasFatalFailure()) return;
  }
}
