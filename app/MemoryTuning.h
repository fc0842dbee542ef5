#pragma once

#include <QTimer>

// Keeps every buffer of 256 KiB or more in a mapping of its own: such a buffer (an arrival, a
// flood's text on its way to the boxes, the user list of a large channel) grows in place instead
// of being copied to fresh memory in one go, and goes back to the system when it is freed, so a
// burst does not leave the heap larger for the rest of a week (at most 2 MiB of freed memory
// stays at its top, for the next arrivals). The log boxes' plain chunks of text have a heap of
// their own (Pages::heap()).
// Call once, first thing in main().
void keepLargeBuffersMapped();

// Gives freed memory back once the server has sent nothing for a while and the packer has had
// nothing to do for a second: after a flood, the heap does not keep what its buffers took. The
// packer does it, on one of its workers, not the caller's thread.
class FreedMemoryReturn
{
public:
    static constexpr int DefaultQuietMs = 2000;
    explicit FreedMemoryReturn(int quietMs = DefaultQuietMs);

    // Something came: the wait for quiet starts again.
    void somethingCame() { m_timer.start(m_quietMs); }

private:
    void whenQuiet();

    int m_quietMs;
    QTimer m_timer;
};
