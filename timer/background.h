#pragma once

namespace qor {

// Lowers the calling thread below the GUI thread (nice 10): the jog's ticks are handled there,
// and a frame, a meter sample or a file written a moment later harms nobody. Niced rather than
// idle, so such a thread still moves on a busy machine.
void run_in_background();

// Blocks at least this large are mapped on their own, and free memory at the heap's top beyond
// it goes back to the system at once: glibc's starting values, kept.
inline constexpr int kHeapThreshold = 128 * 1024;

// Every thread allocates from the one heap the GUI thread uses. Left to itself the allocator
// gives each thread a heap of its own, and Qt's pooled drawing threads, which come and go, the
// painters and the fault finder each keep the memory they freed there: resident memory then
// creeps up for hours while the memory in use stays flat. Call it first thing in main, before
// any thread starts; a thread that already allocated keeps its heap. It also fixes the
// thresholds above, which glibc would otherwise raise as the program runs.
void share_one_heap();

// Hands the heap's free pages back to the system. The one heap keeps what it freed between the
// blocks still in use, and over hours of sessions resident memory climbs in steps while the
// memory in use stays flat. About a millisecond on the program's heap; not for the jog tick's path.
void give_back_free_memory();

} // namespace qor
