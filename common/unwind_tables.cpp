// Where the unwinder of a static program finds its tables.
//
// In a statically linked program the start-up code registers the whole
// .eh_frame section with the unwinder, and the first exception thrown makes
// the unwinder sort every entry of it: for programs of this size about 2 ms,
// more than a whole run, paid by every run that stops at an input error.
// The programs are linked with a sorted lookup table (.eh_frame_hdr, which
// the linker leaves out of static links unless asked) and with the
// start-up's registration routed here (--wrap=__register_frame_info): when
// the program's headers show that table, the registration is skipped and the
// unwinder, finding nothing registered, looks up the table by binary search
// as it does in a dynamically linked program.  Where the table is missing
// the registration goes on as before, so exceptions work either way.
//
// This file is linked only into programs linked with those options: nothing
// else refers to the functions below.
#include <link.h>

#include <cstddef>

extern "C" {
void __real___register_frame_info(const void* begin, void* object);
void* __real___deregister_frame_info(const void* begin);
void __wrap___register_frame_info(const void* begin, void* object);
void* __wrap___deregister_frame_info(const void* begin);
}

namespace {

bool registration_skipped = false;

// True when the program's own headers (the first object dl_iterate_phdr
// reports) hold a PT_GNU_EH_FRAME segment.
int has_lookup_table(dl_phdr_info* info, std::size_t, void* found) {
    for (int i = 0; i < info->dlpi_phnum; ++i)
        if (info->dlpi_phdr[i].p_type == PT_GNU_EH_FRAME) *static_cast<bool*>(found) = true;
    return 1;
}

}  // namespace

extern "C" void __wrap___register_frame_info(const void* begin, void* object) {
    bool found = false;
    dl_iterate_phdr(has_lookup_table, &found);
    if (found) {
        registration_skipped = true;
        return;
    }
    __real___register_frame_info(begin, object);
}

extern "C" void* __wrap___deregister_frame_info(const void* begin) {
    if (registration_skipped) return nullptr;
    return __real___deregister_frame_info(begin);
}
