/* The baseline of fuzz_rates.sh: a fuzz target that does nothing, built as
 * the others are, so that its rate is what libFuzzer and the sanitizers cost
 * a run on this machine at that moment. */
#include <stddef.h>
#include <stdint.h>

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)data;
  (void)size;
  return 0;
}
