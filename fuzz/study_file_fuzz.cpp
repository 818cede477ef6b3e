// Fuzzes the study file reader: any bytes are read as a study file, and a
// file that reads must be written back to a text that reads to the same
// spec, which is then written to the same text again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/run_error.h"
#include "common/study_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    growth::StudySpec spec;
    try {
        spec = growth::parse_study_file(text, "study.toml", "TAVO30");
    } catch (const rt::RunError&) {
        return 0;
    }
    const std::string written = growth::write_study_file(spec);
    try {
        if (growth::write_study_file(growth::parse_study_file(written, "study.toml")) != written) std::abort();
    } catch (const rt::RunError&) {
        std::abort();  // the writer wrote what the reader refuses
    }
    return 0;
}
