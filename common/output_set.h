// The outputs of a run as one transaction.
//
// Each output the run opens is held here under a key of the caller's (the
// unit number) from the moment it is open.  A held file written aside
// (outfile.h) is not in place until it is ended: commit() puts every held
// file in place together, all with one modification time and with the
// signals that would discard them held back meanwhile, so that the files of
// a run are never older than one another; rollback() removes every one
// written aside, so that the previous files stay as they were.  end() does
// either to one file alone, when the program closes it.
//
// Which files to keep is not decided here: the set does what it is told,
// and hands back for each file whether that could be done.
#pragma once

#include <ctime>
#include <map>
#include <vector>

#include "outfile.h"

namespace rt {

class OutputSet {
public:
    // How ending one file went: `error` 0, or the error that kept it from
    // being completed; `aside` if it was written aside (and so is not kept).
    struct Outcome {
        int key;
        int error;
        bool aside;
    };

    OutputSet() = default;
    OutputSet(const OutputSet&) = delete;
    OutputSet& operator=(const OutputSet&) = delete;

    // Holds an open file until it is ended; the file lives at least as long.
    void hold(int key, OutFile& file) { held_[key] = &file; }
    bool holds(int key) const { return held_.count(key) != 0; }

    // Ends the file held under `key` now: put in place with `keep`, removed
    // without.  Returns 0 or the error.
    Outcome end(int key, bool keep);
    // Puts every held file in place, in the order of their keys.
    std::vector<Outcome> commit();
    // Gives every held file up, in the order of their keys.
    std::vector<Outcome> rollback();

private:
    std::vector<Outcome> end_all(bool keep);
    std::map<int, OutFile*> held_;
};

}  // namespace rt
