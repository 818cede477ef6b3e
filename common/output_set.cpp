#include "output_set.h"

namespace rt {
namespace {

OutputSet::Outcome finish(int key, OutFile& file, bool keep, const struct timespec* stamp) {
    const bool aside = file.aside();  // before finishing, which forgets it
    return {key, file.finish(keep, stamp), aside};
}

}  // namespace

OutputSet::Outcome OutputSet::end(int key, bool keep) {
    auto it = held_.find(key);
    if (it == held_.end()) return {key, 0, false};
    OutFile& file = *it->second;
    held_.erase(it);
    return finish(key, file, keep, nullptr);
}

std::vector<OutputSet::Outcome> OutputSet::end_all(bool keep) {
    // Every file carries the time the run ended, so that its plot files are
    // never older than its reports.
    struct timespec stamp {};
    clock_gettime(CLOCK_REALTIME, &stamp);
    SignalsHeld hold;  // put in place all together
    std::vector<Outcome> outcomes;
    outcomes.reserve(held_.size());
    for (auto& [key, file] : held_) outcomes.push_back(finish(key, *file, keep, keep ? &stamp : nullptr));
    held_.clear();
    return outcomes;
}

std::vector<OutputSet::Outcome> OutputSet::commit() { return end_all(true); }

std::vector<OutputSet::Outcome> OutputSet::rollback() { return end_all(false); }

}  // namespace rt
