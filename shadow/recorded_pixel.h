// What both pixel filters ask first at every pixel: which element of the
// shader's record a finished pixel reads, and whether that record is the
// surface the pixel shows.
#pragma once

#include "hostapi/access.h"
#include "module/render_memory.h"

namespace umbrafold {

// A pixel of the record: its column, row and index into every buffer.
struct RecordedPixel {
  int x, y, index;
};

// A pixel position rounded to the nearest column or row and kept inside
// 0 .. size - 1. The host's positions lie inside the frame; anything else
// (below zero, past the end, infinite or not a number) is kept inside the
// record rather than cast to an integer it does not fit.
int recordCoordinate(double position, int size);

// The element of the record that the pixel being processed reads.
RecordedPixel recordedPixel(const StInfo &st, const LWPixelAccess &pa);

// Whether the record at index is the surface the finished pixel shows: there
// is a record, and its spot's depth as the render camera sees it lies within
// 0.001 of the host's depth buffer. False without the scene service or its
// render camera.
bool recordShowsPixel(const StInfo &st, int index, const LWPixelAccess &pa);

} // namespace umbrafold
