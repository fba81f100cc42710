// PersistentValue: an object that stores itself in a scene file through the
// host's save and load states (the shader's envelope and texture parameters,
// for one). Settings tables reach such objects through the PVPR and PVEV
// kinds.
#pragma once

#include <cstdint>

#include "hostapi/io.h"

namespace umbrafold {

class PersistentValue {
public:
  virtual ~PersistentValue() = default;
  virtual void save(const LWSaveState *save) = 0;
  virtual void load(const LWLoadState *load) = 0;
};

// One element of a PVEV table entry: a word the library does not look at and
// the value to store. A null value is skipped.
struct PersistentValueRef {
  uint32_t word;
  PersistentValue *value;
};

} // namespace umbrafold
