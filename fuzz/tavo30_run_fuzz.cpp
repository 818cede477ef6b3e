// A whole TAVO30 run on a fuzzed data set and problem file.
#include "fuzz/run_fuzz.h"
#include "tavo30/program.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::run_in_folder(data, size, [] { return tavo30::run(); });
}
