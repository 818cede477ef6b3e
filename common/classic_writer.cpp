/*
 * Builds, for each group of a study, the text of a data set and of a problem file in memory;
 * nothing is written to disk here. Numbers bound to a field of set width go through one helper
 * that reads its own text back and gives an empty string when the value would change. Such an
 * empty string, like the other things the classic layout cannot hold, becomes a line in a shared
 * list of reasons. Work goes on after a reason is noted, so one call reports as many as it can,
 * and the texts survive only if the list is empty at the end.
 */
#include "common/classic_writer.h"

#include <cmath>
#include <string_view>
#include <tuple>

#include "common/format.h"

namespace growth {
namespace {

// Cuts as well as pads: the result has exactly `width` bytes, which keeps whatever follows it on
// the line in its column.
std::string padded(std::string_view s, std::size_t width) {
    std::string t(s.substr(0, std::min(s.size(), width)));
    return t + std::string(width - t.size(), ' ');
}

// A value in a field of `width` columns read as Fwidth.d, written so that
// the field reads back to the very same double: the shortest digits that
// do, always with a decimal point (a field without one would be scaled by
// 10^-d).  Empty when no text of `width` columns does.
std::string fixed_field(double v, int width, int d) {
    // The sign is compared apart because -0.0 == 0.0 would let a lost minus through. A NaN equals
    // nothing, itself included, so it comes out as an empty string.
    auto reads_back = [&](const std::string& field) {
        double back = 0;
        return field.size() == static_cast<std::size_t>(width) && rt::get_fixed(field, d, back) && back == v &&
               std::signbit(back) == std::signbit(v);
    };
    std::string s = rt::shortest(v);
    // The point goes before an exponent, or else at the end: 12 becomes 12. and 1e-07 becomes
    // 1.e-07. Without it, 12 read with d = 5 would come back as 0.00012.
    if (s.find('.') == std::string::npos) {
        const auto e = s.find_first_of("eE");
        s.insert(e == std::string::npos ? s.size() : e, ".");
    }
    // Tested before the subtraction, which is unsigned and would wrap to a huge count of blanks
    // for a longer text.
    if (s.size() <= static_cast<std::size_t>(width)) {
        std::string field = std::string(static_cast<std::size_t>(width) - s.size(), ' ') + s;
        if (reads_back(field)) return field;
    }
    return {};
}

bool printable(std::string_view s) {
    // The cast keeps bytes from 0x80 up, as in UTF-8 letters, from counting as negative and so as
    // control characters where char is signed.
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    return true;
}

}  // namespace

// `refused` is appended to and never cleared, and a reason already in it would discard the files
// too, so hand it over empty.
std::vector<ClassicFiles> classic_files(const BuiltStudy& study, StudyProgram program,
                                        std::vector<std::string>& refused) {
    std::vector<ClassicFiles> files;
    auto refuse = [&](const BuiltGroup& g, std::string why) {
        refused.push_back((g.folder.empty() ? std::string() : "group " + g.folder + ": ") + std::move(why));
    };
    for (const BuiltGroup& g : study.groups) {
        const DataSet& ds = g.ds;
        ClassicFiles f;
        f.folder = g.folder;
        // The group is skipped whole, so its other faults are not listed beside this one.
        if (ds.NPLANT > kMaxPlants) {
            refuse(g, std::to_string(ds.NPLANT) + " plants, more than the " + std::to_string(kMaxPlants) +
                          " a classic data set is analysed with");
            continue;
        }
        for (const std::string_view text : {std::string_view(ds.TITLE), std::string_view(study.problem.PTITLE)})
            if (!printable(text)) refuse(g, "a title holds a line end or another control character");
        // fort1: the title, the count, the 10 names and a row of 10 fields a plant.
        f.fort1 = padded(ds.TITLE.view(), 60) + "\n" + std::to_string(ds.NPLANT) + "\n";
        // Eight characters and two blanks make 10 columns, so each name stands over its 10-column
        // field below.
        for (int j = 1; j <= 10; ++j) f.fort1 += padded(ds.VNAME(j).view(), 8) + "  ";
        f.fort1 += "\n";
        // Counts the named columns up to the first blank name, taking the first as present: with
        // names in 1 to 3 and a blank fourth, fields 4 to 10 are written blank.
        int columns = 1;
        while (columns < 10 && ds.VNAME(columns + 1).view().find_first_not_of(' ') != std::string_view::npos)
            ++columns;
        for (int i = 1; i <= ds.NPLANT; ++i) {
            // Plant i of the group is row r of the whole table, needed to name the table's line in
            // a message.
            const std::size_t r = g.rows[static_cast<std::size_t>(i - 1)];
            for (int j = 1; j <= 10; ++j) {
                if (j > columns) {
                    f.fort1 += std::string(10, ' ');
                    continue;
                }
                const double v = ds.DATA(i, j);
                // A missing value leaves its plant out of an analysis, which
                // is refused below.
                std::string field = std::isnan(v) ? std::string(10, ' ') : fixed_field(v, 10, 5);
                if (field.empty()) {
                    const std::string& column = study.columns[static_cast<std::size_t>(j - 1)];
                    refuse(g, study.table + ", line " + std::to_string(study.lines[r]) + ", column " + column +
                                  ": " + rt::shortest(v) + " cannot be written in the 10 columns of a classic "
                                  "data set's field without losing digits");
                    // Keeps the row at its full width while the remaining cells are checked; the
                    // text itself is dropped at the end.
                    field = std::string(10, ' ');
                }
                f.fort1 += field;
            }
            f.fort1 += "\n";
        }
        // fort2: the problem, then each sub-problem with the program's tail.
        f.fort2 = padded(study.problem.PTITLE.view(), 60) + "\n" + std::to_string(study.problem.NSUB) + "\n";
        for (std::size_t a = 0; a < g.subs.size(); ++a) {
            const BuiltSubProblem& b = g.subs[a];
            const SubProblem& sp = b.sub.sp;
            const std::string which = "analysis " + std::to_string(a + 1);
            if (!printable(sp.STITLE.view())) refuse(g, which + ": its title holds a control character");
            if (b.plants.size() != static_cast<std::size_t>(ds.NPLANT))
                refuse(g, which + " leaves out plants with a missing value, and a classic data set has one set of "
                                  "plants for every analysis: leave those plants out of the table, or fill in "
                                  "their values");
            f.fort2 += padded(sp.STITLE.view(), 60) + "\n" + std::to_string(sp.NY) + " " + std::to_string(sp.NZ) +
                       "\n";
            // The Y and Z column numbers share one line: IY of 3 and 4 with IZ of 5 gives "3 4 5".
            for (int j = 1; j <= sp.NY; ++j) f.fort2 += std::to_string(sp.IY(j)) + " ";
            for (int j = 1; j <= sp.NZ; ++j) f.fort2 += std::to_string(sp.IZ(j)) + (j < sp.NZ ? " " : "");
            f.fort2 += "\n";
            // A name line is written only for a count above one, Y before Z, so the number of
            // lines here varies with NY and NZ.
            for (const auto& [n, name, first, key] :
                 {std::tuple{sp.NY, sp.YNAME, sp.IY(1), "y_name"}, std::tuple{sp.NZ, sp.ZNAME, sp.IZ(1), "z_name"}}) {
                if (n > 1)
                    f.fort2 += padded(name.view(), 8) + "\n";
                else if (name.view() != ds.VNAME(first).view())
                    refuse(g, which + ": " + key + " names a single column otherwise than its name, which a "
                                                   "classic problem file cannot say");
            }
            // One factor a line, told apart by order alone, so the order of this list is part of
            // the file's layout.
            for (const auto& [v, key] : {std::pair{sp.TDIV, "time_divisor"}, std::pair{sp.YMULT, "y_scale"},
                                         std::pair{sp.ZMULT, "z_scale"}, std::pair{sp.RMULT, "rate_scale"}}) {
                std::string field = fixed_field(v, 12, 4);
                if (field.empty())
                    refuse(g, which + ": " + key + " = " + rt::shortest(v) +
                                  " cannot be written in the 12 columns of its classic field without losing digits");
                f.fort2 += field + "\n";
            }
            // The tail depends on the program: knot counts and then one knot a line, all of Y
            // before Z, or else a single line of joinery numbers.
            if (program == StudyProgram::Tavo30) {
                const KnotRecordsRead& k = b.sub.knots;
                f.fort2 += std::to_string(k.KNOTY) + " " + std::to_string(k.KNOTZ) + "\n";
                for (const KnotValues* v : {&k.Y, &k.Z})
                    for (int i = 1; i <= v->count; ++i) f.fort2 += rt::shortest(v->value(i)) + "\n";
            } else {
                const JoineryRecord& j = b.sub.joinery;
                f.fort2 += std::to_string(j.ISMOOTH) + " " + std::to_string(j.NBOUND);
                // The bounds are held from index 2, so NBOUND = 2 writes IBOUND(2) and IBOUND(3).
                for (int i = 2; i <= j.NBOUND + 1; ++i) f.fort2 += " " + std::to_string(j.IBOUND(i));
                f.fort2 += "\n";
            }
        }
        files.push_back(std::move(f));
    }
    // One reason in one group drops the files of every group, so a caller never gets part of a
    // study.
    if (!refused.empty()) files.clear();
    return files;
}

}  // namespace growth
