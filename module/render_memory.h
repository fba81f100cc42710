// Shared render memory: named chunks in the host's "Global Render Memory"
// pool through which the shader, the pixel filters and the shadow code meet.
//
// - StInfo: the frame size and eight per-pixel buffers filled by the shader
//   during a frame and read by the filters after it.
// - The publication chunk holding the Render filter instance that ran its
//   init last.
// - Per-thread chunks, named after the calling thread, holding one address.
#pragma once

#include <cstdint>
#include <string>

#include "hostapi/types.h"
#include "module/vec3.h"

namespace umbrafold {

class RenderFilter;

// Three floats of one pixel: a colour or a per-channel factor.
struct Float3 {
  float r = 0.0f, g = 0.0f, b = 0.0f;
  friend bool operator==(const Float3 &, const Float3 &) = default;
};
// A pixel's floats widened to the module's vector, and a vector rounded to a
// pixel's floats.
inline Vec3 toVec3(const Float3 &f) { return Vec3{f.r, f.g, f.b}; }
inline Float3 toFloat3(const Vec3 &v) {
  return Float3{float(v.x), float(v.y), float(v.z)};
}

// Element sizes of the buffers: 4, 24, 24, 4 and 12 bytes per pixel.
static_assert(sizeof(Float3) == 12 && sizeof(LWItemID) == 4 &&
              sizeof(Vec3) == 24 && sizeof(float) == 4);

inline constexpr const char *kStInfoChunk = "Mav's Umbrafold STINFO";
inline constexpr const char *kPixelDataChunk = "Mav's Umbrafold PixelData";
inline constexpr const char *kRayShadeFlag = "Mav_Umbrafold:RayShadeFlag";
inline constexpr const char *kShadowTraceFlag = "Mav_Umbrafold:ShadowTraceFlag";

// The record in the "Mav's Umbrafold STINFO" chunk. The element of pixel
// (x, y) in every buffer has index y * width + x.
//
// The record is made once, with the scene's frame size at that moment, and is
// never resized. A later frame may be of another size, so every reader and
// writer must check contains(x, y) before touching a pixel's elements.
struct StInfo {
  int32_t width;
  int32_t height;
  LWItemID *buff1; // object recorded at the pixel, 0 = no record
  Vec3 *buff2;     // world position of the recorded spot
  Vec3 *buff3;     // unit normal of the recorded spot
  float *buff4;    // shadow strength
  Float3 *buff5;   // shadow tint
  Float3 *buff6;   // pixel colour before the shadow was applied
  Float3 *buff7;   // light factor applied to the pixel
  Float3 *buff8;   // light factor of the shader's own traced rays

  bool contains(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height;
  }
  // Only valid when contains(x, y).
  int32_t index(int x, int y) const { return y * width + x; }
};

// The record, or null when it does not exist and create is false. With
// create true a missing record is made with the scene's frame size. Null also
// when the pool or scene service is missing, the frame size is unusable, or a
// chunk cannot be made; a record is only ever found complete.
// Where the host tells its pool's generation, each thread keeps the record
// it found while that and recordGeneration() hold.
StInfo *getStInfo(bool create);

// A value that changes whenever the record is made or cleared (and never
// comes back): what answers derived from its spots are kept by.
uint64_t recordGeneration();

// Sets every element of every buffer to its clear value (Buff4 1.0, Buff8
// (1, 1, 1), everything else 0), making the record on first use. Does nothing
// when no record can be had.
void clearStInfo();

// Stores the filter in the "Mav's Umbrafold PixelData" chunk, making the
// chunk when needed. Does nothing without the pool service.
void publishRenderFilter(RenderFilter *filter);
// The filter published last, or null.
RenderFilter *publishedRenderFilter();
// Clears the publication if it still holds this filter. Called when a filter
// instance is destroyed, so that a dead instance is never reached.
void unpublishRenderFilter(RenderFilter *filter);

// The calling thread's chunk for baseName ("<baseName> <thread id>"), made
// zero-filled with size bytes on first use. Null without the pool service,
// when the name is too long (512 bytes with its terminator) or the chunk
// cannot be made. baseName is a constant of the module: its name is made
// once per thread and known by the constant's address, and where the host
// tells its pool's generation the chunk found is kept while that holds.
void *threadChunk(const char *baseName, int size);

// The operating system's ID of the calling thread.
uint32_t currentThreadId();
// The per-thread chunk name: baseName, one blank, eight lower-case hex digits.
std::string threadChunkName(const char *baseName, uint32_t threadId);

} // namespace umbrafold
