// The walk over the descriptors of a layout, as a record reader takes it:
// groups and their repeats, the colon, and the reversion at the end of the
// layout.  What a descriptor does to a record is the side's.
#pragma once

#include <cstddef>
#include <stdexcept>

#include "common/format.h"

namespace rt {

// The loop counters of the groups being walked.
struct WalkLoops {
    struct Loop {
        int open;
        int left;
    };
    Loop stack[17];
    int depth = 0;

    void enter(int open, int repeat) { stack[depth++] = {open, repeat}; }
    // At a group's ')': where to go on (the group's '(' to repeat it, or -1
    // to pass on).
    int close() {
        Loop& l = stack[depth - 1];
        if (--l.left > 0) return l.open;
        --depth;
        return -1;
    }
};

// Walks the descriptors of a format for one read statement.  The
// walk itself handles groups and their repeats, the colon, and the end of
// the list: when items remain there, the record ends and the walk resumes at
// the last top-level group.  What a descriptor does to a record is the
// side's: side.text(e), side.skip(e), side.data(e) for one item,
// side.next_record() (false at end of file), side.left() (items remain) and
// side.taken() (items done).  Returns false only at end of file.
template <class Side>
inline bool walk(const Format& fmt, Side& side) {
    std::size_t taken_at_reversion = 0;
    bool reverted = false;
    WalkLoops loops;
    int pos = 0;
    for (;;) {
        if (pos == fmt.size()) {
            if (!side.left()) return true;
            // A pass from the reversion point that takes no item would
            // never end.
            if (!fmt.has_data() || (reverted && taken_at_reversion == side.taken()))
                throw std::logic_error("items remain but the format takes none");
            reverted = true;
            taken_at_reversion = side.taken();
            if (!side.next_record()) return false;
            pos = fmt.reversion();
            loops.depth = 0;
            continue;
        }
        const Edit& e = fmt[pos];
        switch (e.kind) {
            case EditKind::Text: side.text(e); break;
            case EditKind::Skip: side.skip(e); break;
            case EditKind::Slash:
                if (!side.next_record()) return false;
                break;
            case EditKind::Colon:
                if (!side.left()) return true;
                break;
            case EditKind::Open: loops.enter(pos, e.repeat); break;
            case EditKind::Close: {
                int back = loops.close();
                if (back >= 0) pos = back;
                break;
            }
            default:
                for (int r = 0; r < e.repeat; ++r) {
                    if (!side.left()) return true;
                    side.data(e);
                }
        }
        ++pos;
    }
}

}  // namespace rt
