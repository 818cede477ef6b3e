/*
 * Turns a fitted study into curves a test can check. study_curves copies the two inputs into a
 * temporary folder, runs TAVO30 there and splits each line of the results table with csv_fields.
 * The observed rows are grouped by sub-problem, role, variable and analysis, and the curves keep
 * the order in which those keys first appear. The folder is removed on return, so the table is
 * read in full before that.
 */
#include "tests/support/study_curves.h"

#include <cmath>
#include <map>
#include <sstream>

#include "tests/support/run_program.h"

namespace testing_support {

std::vector<std::string> csv_fields(const std::string& line) {
    // Starting with one empty field means that an empty line gives one field and a comma at the
    // end gives a last empty one.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else if (c != '\r') {
            fields.back() += c;
        }
    }
    return fields;
}

std::vector<StudyCurve> study_curves(const std::string& name, const fs::path& fort1, const fs::path& fort2) {
    TempDir dir("study-curves");
    fs::copy_file(fort1, dir.path() / "fort1");
    fs::copy_file(fort2, dir.path() / "fort2");
    run_in(program("TAVO30"), dir.path(), {}, {"--csv", "tables"});
    const fs::path results = dir.path() / "tables" / "tavo30-results.csv";
    std::vector<StudyCurve> curves;
    if (!fs::exists(results)) return curves;

    std::istringstream in(read_file(results));
    std::string line;
    std::getline(in, line);
    const std::vector<std::string> head = csv_fields(line);
    std::map<std::string, int> col;
    for (int k = 0; k < static_cast<int>(head.size()); ++k) col[head[k]] = k;
    std::map<std::string, std::size_t> index;  // curve key -> position in `curves`
    while (std::getline(in, line)) {
        const std::vector<std::string> f = csv_fields(line);
        if (f[col["quantity"]] != "observed") continue;
        const std::string key = name + " sub-problem " + f[col["subproblem"]] + " " + f[col["role"]] + " " +
                                f[col["variable"]] + " (" + f[col["analysis"]] + ")";
        // emplace leaves a key that is already there alone, so it->second is the curve's position
        // for a new key and a known one alike.
        auto [it, added] = index.emplace(key, curves.size());
        if (added) curves.push_back({key, {}, {}, f[col["role"]] == "ratio"});
        StudyCurve& c = curves[it->second];
        auto number = [](const std::string& v) { return v == "NA" ? std::nan("") : std::stod(v); };
        c.time.push_back(number(f[col["time"]]));
        c.value.push_back(number(f[col["estimate"]]));
    }
    return curves;
}

}  // namespace testing_support
