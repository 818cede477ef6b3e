// What the tidy tables of both programs share: where a row comes from, and
// the long table of every estimate.
#pragma once

#include <string_view>

#include "common/csv.h"

namespace growth {

// The problem and sub-problem a row belongs to.
struct TidySource {
    std::string_view problem;  // PTITLE
    int subproblem = 0;
    std::string_view title;    // STITLE
};

// Starts a row with the columns problem, subproblem, subproblem_title, role,
// variable and analysis.
inline rt::CsvTable& tidy_row(rt::CsvTable& t, const TidySource& s, std::string_view role,
                              std::string_view variable, std::string_view analysis) {
    return t.text(s.problem).integer(s.subproblem).text(s.title).text(role).text(variable).text(analysis);
}

// The results table: one row per estimate.
inline rt::CsvTable results_table() {
    return rt::CsvTable{"problem", "subproblem", "subproblem_title", "role", "variable", "analysis", "quantity",
                        "plant", "harvest", "time", "n", "estimate", "se", "lower95", "upper95", "df", "residual"};
}

}  // namespace growth
