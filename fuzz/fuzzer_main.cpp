// One libFuzzer program: the entry named by UMBRAFOLD_FUZZ_ENTRY (set by the
// build for each fuzzer).
#include "fuzz/targets/fuzz_stage.h"
#include "fuzz/targets/fuzz_targets.h"

// The module is loaded before the first input, so that its loading does
// not count towards that input's time.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  (void)umbrafold::fuzz::module();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return umbrafold::fuzz::UMBRAFOLD_FUZZ_ENTRY(data, size);
}
