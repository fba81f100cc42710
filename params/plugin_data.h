// Settings tables stored as one self-describing block: each setting is kept
// with its key and its kind, so on load a setting is matched by both, and
// whatever the file does not hold keeps its current value.
//
// Stored form: block "PluginDataLib" holding an I4 count n, then n blocks
// "PluginDataParam" of key (Str), kind (U4) and the kind's payload.
#pragma once

#include <cstdint>

#include "hostapi/io.h"
#include "hostapi/types.h"
#include "params/persistent_value.h"

namespace umbrafold {

// Value kinds, stored in the file.
inline constexpr uint32_t PINT = LWID_('P', 'I', 'N', 'T'); // int32_t[count]
inline constexpr uint32_t PUNT = LWID_('P', 'U', 'N', 'T'); // uint32_t[count]
inline constexpr uint32_t PFLT = LWID_('P', 'F', 'L', 'T'); // float[count]
inline constexpr uint32_t PDBL = LWID_('P', 'D', 'B', 'L'); // double[count]
inline constexpr uint32_t PBIN = LWID_('P', 'B', 'I', 'N'); // uint8_t[count]
// char[count]: a zero-terminated text; count is the buffer's capacity on
// load and is not used on save.
inline constexpr uint32_t PSTR = LWID_('P', 'S', 'T', 'R');
// Anything, written and read by the entry's saveFn and loadFn (either may be
// null: then the payload is empty, or left unread).
inline constexpr uint32_t PUSR = LWID_('P', 'U', 'S', 'R');
// PersistentValue*[count]; each element stores itself, nulls are skipped.
inline constexpr uint32_t PVPR = LWID_('P', 'V', 'P', 'R');
// PersistentValueRef[count]; each referenced value stores itself.
inline constexpr uint32_t PVEV = LWID_('P', 'V', 'E', 'V');

inline constexpr LWID kPluginDataLibBlock = LWID_('P', 'D', 'L', 'B');
inline constexpr LWID kPluginDataParamBlock = LWID_('P', 'D', 'P', 'R');

// One setting of a table. A null key ends the table; an entry with null data
// is neither written nor read. A count of zero or less stores no elements.
struct PluginDataParam {
  const char *key;
  uint32_t kind;
  void *data;
  int32_t count;
  void (*saveFn)(const LWSaveState *, void *);
  void (*loadFn)(const LWLoadState *, void *);
};

void writePluginData(const LWSaveState *save, const PluginDataParam *table);
void readPluginData(const LWLoadState *load, const PluginDataParam *table);

// Doubles as their eight IEEE-754 bytes, most significant first, in one byte
// write. readDoubles returns how many whole doubles were delivered; the
// others keep their value.
// A handler's stored data: its version integer, then its settings block.
void writeHandlerData(const LWSaveState *save, int32_t version,
                      const PluginDataParam *table);
// Reads the settings block only when the stored version is the handler's
// own; false (and nothing read into the table) otherwise.
bool readHandlerData(const LWLoadState *load, int32_t version,
                     const PluginDataParam *table);

void writeDoubles(const LWSaveState *save, const double *values, int n);
int readDoubles(const LWLoadState *load, double *values, int n);

} // namespace umbrafold
