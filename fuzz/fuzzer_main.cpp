// One libFuzzer program: the entry named by UMBRAFOLD_FUZZ_ENTRY (set by the
// build for each fuzzer).
#include "fuzz/targets/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return umbrafold::fuzz::UMBRAFOLD_FUZZ_ENTRY(data, size);
}
