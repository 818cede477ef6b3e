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
// A commit is all or nothing.  First every file is completed: written out,
// stamped and closed (a direct output such as the standard output is
// flushed).  If any of that failed, no file takes its name: the whole set is
// given up and the earlier files stay.  Otherwise the journal of the commit
// (CommitJournal) is written, the files take their names one by one, and
// the journal is removed.  A kill at any instant leaves, once the next run
// has looked in the folder, either the whole earlier set or the whole new
// one.
//
// Which files to keep is not decided here: the set does what it is told,
// and hands back for each file whether that could be done.
#pragma once

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "common/outfile.h"

namespace rt {

class OutputSet {
public:
    // How ending one file went: `error` 0, or the error that kept it from
    // being completed; `aside` if it was written aside (and so is not kept).
    struct Outcome {
        int key;
        int error;
        bool aside;
        bool kept = false;  // in place (or, written directly, completed)
    };

    OutputSet() = default;
    OutputSet(const OutputSet&) = delete;
    OutputSet& operator=(const OutputSet&) = delete;

    // Holds an open file until it is ended; the file lives at least as long.
    void hold(int key, OutFile& file) {
        held_[key] = &file;
        if (first_aside_ < 0 && file.aside()) first_aside_ = key;
    }
    bool holds(int key) const { return held_.count(key) != 0; }

    // Ends the file held under `key` now: put in place with `keep`, removed
    // without.  Returns 0 or the error.
    Outcome end(int key, bool keep);
    // Puts every held file in place, in the order of their keys, or none.
    std::vector<Outcome> commit();
    // After a commit: the error that kept its journal from being written (0
    // if none), and the journal's path.
    int journal_error() const { return journal_error_; }
    const std::string& journal() const { return journal_; }
    // Gives every held file up, in the order of their keys.
    std::vector<Outcome> rollback();

private:
    std::vector<Outcome> end_all(bool keep);
    std::map<int, OutFile*> held_;
    // The first file written aside to be held: the journal goes beside it,
    // where the next run (which opens its files in much the same order)
    // looks first.
    int first_aside_ = -1;
    int journal_error_ = 0;
    std::string journal_;
};

}  // namespace rt
