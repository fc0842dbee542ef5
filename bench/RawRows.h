#pragma once

#include "Figures.h"

// The raw log's rows of the inbound path's stream (10 MB, its arrivals as the decoder gives
// them, each made into rows as the raw log does, into memory kept from one arrival to the next),
// and the search for the next byte that may start a mark with which the rows find what they copy
// whole, written by hand beside the same search a byte at a time. One processor, in turn, best
// of 20.
RawRowsFigures measureRawRows();
