// The plain writer: the oracle the program's record writer is held to.
//
// It walks a layout's descriptors one by one, as the record reader does,
// and lays out each field by a simple editor: Iw and A by the rules as
// they read, Fw.d from the exact decimal expansion of the binary value.
// It is slow and has no fast paths; the program's writer compiles layouts
// into steps and has its own editors, so the two share only the layout's
// parse, the walk and the E editor.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "common/format.h"
#include "common/function_ref.h"

namespace testing_support {

void plain_write(const rt::Format& fmt, std::span<const rt::Item> items,
                 rt::FunctionRef<void(std::string_view)> emit);

// The editors; each appends exactly w characters.
void plain_int(std::string& out, long long v, int w);
void plain_fixed(std::string& out, double v, int w, int d);
void plain_alpha(std::string& out, std::string_view s, int w);

}  // namespace testing_support
