// The host's word on when its render memory pool may have changed: lets a
// module keep the chunks it found instead of asking for them by name at
// every pixel.
#pragma once

extern "C" {

// ---- Render memory generations --------------------------------------------
// Offered by hosts whose "Global Render Memory" pool can tell. generation()
// answers a value that changes whenever a chunk is made or the pool's
// chunks are freed, and never comes back within the process (another pool
// never answers a value this one answered); 0 when there is no pool to ask
// about. While it answers the same nonzero value, every find answered
// before would be answered the same, so what it found may be kept. A host
// without this table leaves a module to ask by name every time.
#define UMBRAFOLD_RENDERMEMORYGENERATION_GLOBAL                                \
  "Umbrafold Render Memory Generation"
typedef struct st_UmbrafoldRenderMemoryGeneration {
  unsigned long long (*generation)(void);
} UmbrafoldRenderMemoryGeneration;

} // extern "C"
