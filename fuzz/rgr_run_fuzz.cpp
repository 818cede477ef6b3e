// A whole RGR run on a fuzzed data set and problem file.
#include "fuzz/run_fuzz.h"
#include "rgr/program.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::run_in_folder(data, size, [] { return rgr::run(); });
}
