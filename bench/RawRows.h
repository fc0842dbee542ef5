#pragma once

#include "Figures.h"

// The raw log's rows of the inbound path's stream (10 MB, its arrivals as the decoder gives
// them), and the test for marks that decides which lines are copied whole, written by hand
// beside the same test a byte at a time. One processor, in turn, best of 20.
RawRowsFigures measureRawRows();
