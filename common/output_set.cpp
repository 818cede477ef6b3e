/*
 * Ends the files held by key, singly or as a set, and reports an outcome for each. A commit runs
 * in two passes over the same map: the first completes every file and gathers journal entries, the
 * second gives names, and only if the first pass and the journal both succeeded. Otherwise every
 * file is given up.
 */
#include "common/output_set.h"

#include <utility>

namespace rt {
namespace {

OutputSet::Outcome finish(int key, OutFile& file, bool keep, const struct timespec* stamp) {
    const bool aside = file.aside();  // before finishing, which forgets it
    return {key, file.finish(keep, stamp), aside};
}

}  // namespace

OutputSet::Outcome OutputSet::end(int key, bool keep) {
    auto it = held_.find(key);
    // A key that is not held is no error: the outcome has error 0 but kept false.
    if (it == held_.end()) return {key, 0, false};
    OutFile& file = *it->second;
    // The map holds only pointers, so the file outlives its entry.
    held_.erase(it);
    Outcome o = finish(key, file, keep, nullptr);
    o.kept = keep && o.error == 0;
    return o;
}

std::vector<OutputSet::Outcome> OutputSet::end_all(bool keep) {
    // Every file carries the time the run ended, so that its plot files are
    // never older than its reports.
    struct timespec stamp {};
    clock_gettime(CLOCK_REALTIME, &stamp);
    SignalsHeld hold;  // put in place all together
    std::vector<Outcome> outcomes;
    outcomes.reserve(held_.size());
    first_aside_ = -1;
    for (auto& [key, file] : held_) {
        outcomes.push_back(finish(key, *file, keep, keep ? &stamp : nullptr));
        outcomes.back().kept = keep && outcomes.back().error == 0;
    }
    held_.clear();
    end_aside_list();
    return outcomes;
}

std::vector<OutputSet::Outcome> OutputSet::commit() {
    struct timespec stamp {};
    clock_gettime(CLOCK_REALTIME, &stamp);
    SignalsHeld hold;
    journal_error_ = 0;
    journal_.clear();
    std::vector<Outcome> outcomes;
    outcomes.reserve(held_.size());
    std::vector<CommitJournal::Entry> entries;
    bool complete = true;
    for (auto& [key, file] : held_) {
        const bool aside = file->aside();
        if (aside) commit_step();
        const int err = file->complete(&stamp);
        outcomes.push_back({key, err, aside});
        // The loop goes on after a failure, so that each file's outcome carries its own error.
        complete = complete && err == 0;
        if (aside && err == 0) {
            entries.push_back({file->aside_path(), file->target(), file->identity()});
            // The journal goes in the folder of the first entry. With keys 3, 7, 9 and 9 held
            // first, the entries become 9, 7, 3.
            if (key == first_aside_) std::swap(entries.front(), entries.back());
        }
    }
    first_aside_ = -1;
    CommitJournal journal;
    if (complete) {
        journal_error_ = journal.write(entries);
        journal_ = journal.path();
        complete = journal_error_ == 0;
    }
    if (!complete) {
        for (auto& [key, file] : held_) file->finish(false);
        held_.clear();
        end_aside_list();
        return outcomes;
    }
    // The map has not changed since the first pass, so outcome i belongs to the i-th file.
    std::size_t i = 0;
    for (auto& [key, file] : held_) {
        Outcome& o = outcomes[i++];
        if (o.aside) o.error = file->put_in_place();
        o.kept = o.error == 0;
    }
    journal.remove();
    held_.clear();
    end_aside_list();
    return outcomes;
}

std::vector<OutputSet::Outcome> OutputSet::rollback() { return end_all(false); }

}  // namespace rt
