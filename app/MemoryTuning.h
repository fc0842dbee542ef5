#pragma once

// Keeps every buffer of 256 KiB or more in a mapping of its own: such a buffer (an arrival, a
// flood's text on its way to the boxes, the user list of a large channel) grows in place instead
// of being copied to fresh memory in one go, and goes back to the system when it is freed, so a
// burst does not leave the heap larger for the rest of a week (at most 2 MiB of freed memory
// stays at its top, for the next arrivals). The log boxes' chunks of text are such buffers too.
// Call once, first thing in main().
void keepLargeBuffersMapped();
