#pragma once

// The transcript and the raw log grow without limit, and the text boxes keep each in a few
// ever larger arrays. With glibc's default, a growing array past a few megabytes can end up
// copied to fresh memory in one go, and touching all of it at once stalls the window for up to
// a tenth of a second. Keeping every large buffer in its own mapping lets it grow in place.
// Call once, first thing in main().
void keepLargeBuffersMapped();
