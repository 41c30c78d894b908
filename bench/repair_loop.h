#pragma once

namespace qor::bench {

// Two faults on one board, and the repair loop from an empty session to all as expected.
void repair_loop_rows();

} // namespace qor::bench
