#include "rgr/joinery_record.h"

#include <string>
#include <vector>

#include "common/units.h"

namespace rgr {
namespace {

constexpr int kProblem = growth::kProblemUnit;

std::string boundary_problem(int m, int previous, int value, int NHARV) {
    std::string above =
        m == 1 ? std::string("0") : "boundary " + std::to_string(m - 1) + " = " + std::to_string(previous);
    return "the segment boundaries must rise strictly from 0 to NHARV = " + std::to_string(NHARV) + ": boundary " +
           std::to_string(m) + " (the last harvest of segment " + std::to_string(m) + ") must be above " + above +
           " and below " + std::to_string(NHARV) + ", found " + std::to_string(value);
}

}  // namespace

void read_joinery_record(rt::Units& io, growth::JoineryRecord& j) {
    // The record is one list-directed read whose length depends on its own
    // second value: ISMOOTH and NBOUND are read first and checked, and the
    // read goes on from there with the NBOUND entries of IBOUND.  A read of
    // ISMOOTH and NBOUND alone would skip the rest of its last line, and one
    // of a fixed ten values would run on into the next sub-problem.
    std::vector<rt::InItem> items;
    const rt::InItem first[] = {j.ISMOOTH, j.NBOUND};
    io.read_list_in_parts(
        kProblem, first, "ISMOOTH, NBOUND, the smoothing factor and the number of boundaries",
        [&]() -> std::span<const rt::InItem> {
            if (j.ISMOOTH < 2)
                io.invalid(kProblem,
                           "ISMOOTH, the smoothing factor (the number of harvests in a span), must be at least 2, "
                           "found " + std::to_string(j.ISMOOTH));
            if (j.NBOUND < 0 || j.NBOUND > kMaxInterior)
                io.invalid(kProblem, "NBOUND, the number of interior segment boundaries, must be 0 to " +
                                         std::to_string(kMaxInterior) + ", found " + std::to_string(j.NBOUND));
            for (int k = 2; k <= j.NBOUND + 1; ++k) items.emplace_back(j.IBOUND(k));
            return items;
        },
        "ISMOOTH, NBOUND and the segment boundaries");
}

bool read_joinery_of_sub_problem(rt::Units& io, growth::Study& study, growth::StudySubProblem& sub) {
    return growth::hold(io, study, sub.joinery.held, [&] { read_joinery_record(io, sub.joinery); });
}

Segments segments_of(rt::Units& io, const growth::JoineryRecord& j, int NHARV) {
    Segments g;
    g.ISMOOTH = j.ISMOOTH;
    g.NBOUND = j.NBOUND;
    g.IBOUND = j.IBOUND;
    BoundTable& IBOUND = g.IBOUND;
    IBOUND(1) = 0;
    IBOUND(g.NBOUND + 2) = NHARV;
    for (int k = 2; k <= g.NBOUND + 1; ++k)
        if (IBOUND(k) <= IBOUND(k - 1) || IBOUND(k) >= NHARV)
            io.invalid(kProblem, boundary_problem(k - 1, IBOUND(k - 1), IBOUND(k), NHARV));
    return g;
}

}  // namespace rgr
