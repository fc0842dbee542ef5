#pragma once

#include "Figures.h"

// The inbound path alone, without a window: 10 MB of server stream in arrivals of 1 B to
// 64 KiB, framed, decoded and parsed as the window has it done, beside the floor (splitting the
// same arrivals at LF with memchr). Taken on one processor, in turn, best of 20. `realistic`
// takes 100,000 lines of the realistic stream instead, the floor of its floods.
ThroughputFigures measureThroughput(bool realistic = false);
