#pragma once

namespace qor {

// Lowers the calling thread below the GUI thread (nice 10): the jog's ticks are handled there,
// and a frame, a meter sample or a file written a moment later harms nobody. Niced rather than
// idle, so such a thread still moves on a busy machine.
void run_in_background();

} // namespace qor
