// The picture command scripts/plot.sh on the tables of runs of the shipped
// examples, and on tables with values that are not numbers, analyses that
// could not be fitted, stale tables and folders without tables.
//
// Each example study examples/<study>/ is run by its program with --csv in a
// temporary folder, the command draws its pictures into a folder of their
// own, and each picture is checked in its SVG form: the plotted series
// (gnuplot's <g id="gnuplot_plot_N"> groups) with the title each shows in the
// key, the axis labels, and the points and lines it draws against the rows
// of the tables, read by their column names.  The PNG form must be there and
// be a PNG.  Without gnuplot the pictures cannot be drawn and those tests
// are skipped.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string_view>
#include <tuple>

#include "tests/support/run_program.h"
#include "tests/support/text.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

const fs::path kSource = GROWTH_SOURCE_DIR;

bool have_gnuplot() {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string d; std::getline(dirs, d, ':');)
        if (!d.empty() && access((fs::path(d) / "gnuplot").c_str(), X_OK) == 0) return true;
    return false;
}

#define REQUIRE_GNUPLOT() \
    if (!have_gnuplot()) GTEST_SKIP() << "gnuplot is not installed (Debian: apt-get install gnuplot-nox)"

std::string quoted(const fs::path& p) {
    std::string s = "'";
    for (char c : p.string()) s += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return s + "'";
}

struct Shell {
    int status = -1;
    std::string out, err;
};

// Runs a command, its words quoted, with its output caught in files of
// the folder `dir`.
Shell shell(const std::vector<std::string>& words, const fs::path& dir, const std::string& env = "") {
    fs::path o = dir / "plot.stdout", e = dir / "plot.stderr";
    std::string cmd = env;
    for (const auto& w : words) cmd += " " + quoted(fs::path(w));
    cmd += " >" + quoted(o) + " 2>" + quoted(e);
    int w = std::system(cmd.c_str());
    Shell r;
    r.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
    r.out = read_file(o);
    r.err = read_file(e);
    return r;
}

// Runs scripts/plot.sh with these arguments.
Shell plot_with(const std::vector<std::string>& args, const fs::path& dir, const std::string& env = "") {
    std::vector<std::string> words = {"/bin/bash", (kSource / "scripts/plot.sh").string()};
    words.insert(words.end(), args.begin(), args.end());
    return shell(words, dir, env);
}

// Runs scripts/plot.sh on a folder, with an output folder when given.
Shell plot(const fs::path& run, const fs::path& pictures = {}, const std::string& env = "") {
    std::vector<std::string> args = {run.string()};
    if (!pictures.empty()) args.push_back(pictures.string());
    return plot_with(args, run.parent_path(), env);
}

// Runs a program with `args` (by default "--csv csv") in a new folder `dir`
// under `top`, on the input files of an example study or of a fixture
// folder.
fs::path run_in_folder(const fs::path& dir, const fs::path& inputs, const fs::path& data, const std::string& prog,
                       const std::vector<std::string>& args = {"--csv", "csv"}) {
    fs::create_directories(dir);
    fs::copy_file(data, dir / "fort1");
    fs::copy_file(inputs / "fort2", dir / "fort2");
    std::string exe = prog == "tavo30" ? "TAVO30" : "RGR";
    RunResult r = run_in(program(exe), dir, {}, args);
    EXPECT_EQ(r.status, 0) << exe << " in " << dir << ":\n" << r.err;
    return dir;
}

fs::path run_example(const TempDir& top, const std::string& study, const std::string& prog) {
    fs::path ex = kSource / "examples" / study;
    fs::path data = fs::exists(ex / prog / "fort1") ? ex / prog / "fort1" : ex / "fort1";
    return run_in_folder(top.path() / (study + "-" + prog), ex / prog, data, prog);
}

// A table as the programs write it (RFC 4180): the names of its header and
// its rows.
struct Table {
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> rows;
    std::size_t column(const std::string& name) const {
        auto i = std::find(names.begin(), names.end(), name);
        EXPECT_NE(i, names.end()) << "no column " << name;
        return i - names.begin();
    }
};

Table read_table(const fs::path& f) {
    std::string s = read_file(f);
    std::vector<std::vector<std::string>> records(1);
    std::string field;
    bool quoted_field = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (quoted_field) {
            if (c != '"') field += c;
            else if (i + 1 < s.size() && s[i + 1] == '"') field += s[++i];
            else quoted_field = false;
        } else if (c == '"') {
            quoted_field = true;
        } else if (c == ',') {
            records.back().push_back(field), field.clear();
        } else if (c == '\n') {
            records.back().push_back(field), field.clear();
            records.emplace_back();
        } else {
            field += c;
        }
    }
    if (records.back().empty()) records.pop_back();
    Table t;
    if (records.empty()) return t;
    t.names = records.front();
    t.rows.assign(records.begin() + 1, records.end());
    return t;
}

void write_table(const fs::path& f, const Table& t) {
    std::string s;
    auto line = [&s](const std::vector<std::string>& r) {
        for (std::size_t i = 0; i < r.size(); ++i) {
            if (i) s += ',';
            if (r[i].find_first_of(",\"\n") == std::string::npos) {
                s += r[i];
                continue;
            }
            s += '"';
            for (char c : r[i]) s += c == '"' ? std::string("\"\"") : std::string(1, c);
            s += '"';
        }
        s += '\n';
    };
    line(t.names);
    for (const auto& r : t.rows) line(r);
    write_file(f, s);
}

// The rows of a table with the values given in the columns named.
using Where = std::vector<std::pair<std::string, std::string>>;

std::vector<std::size_t> rows_where(const Table& t, const Where& where) {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < t.rows.size(); ++i) {
        bool all = true;
        for (const auto& [name, value] : where) all = all && t.rows[i][t.column(name)] == value;
        if (all) found.push_back(i);
    }
    return found;
}

bool finite_number(const std::string& s, double& v) {
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    return !s.empty() && *end == '\0' && std::isfinite(v);
}

// The pairs (x, y) of the rows where both are finite numbers, sorted.
std::vector<std::pair<double, double>> values(const Table& t, const Where& where, const std::string& x,
                                              const std::string& y) {
    std::vector<std::pair<double, double>> p;
    for (std::size_t i : rows_where(t, where)) {
        double a, b;
        if (finite_number(t.rows[i][t.column(x)], a) && finite_number(t.rows[i][t.column(y)], b)) p.push_back({a, b});
    }
    std::sort(p.begin(), p.end());
    return p;
}

// Sets the column `name` of the n-th row (from 0) where `where` holds.
void set_cell(const fs::path& f, const Where& where, std::size_t n, const std::string& name, const std::string& value) {
    Table t = read_table(f);
    auto rows = rows_where(t, where);
    ASSERT_LT(n, rows.size()) << f;
    t.rows[rows[n]][t.column(name)] = value;
    write_table(f, t);
}

// Sets the cell of every row where `where` holds.
void set_column(const fs::path& f, const Where& where, const std::string& name, const std::string& value) {
    Table t = read_table(f);
    for (std::size_t i : rows_where(t, where)) t.rows[i][t.column(name)] = value;
    write_table(f, t);
}

// One plotted series of an SVG picture.
struct Series {
    std::string title;  // its text in the key
    int points = 0;     // point symbols drawn, the key's sample included
    int polygons = 0;   // filled areas, the key's sample included
    std::string svg;    // the group itself
};

// The series of a gnuplot SVG: each <g id="gnuplot_plot_N"> element, up to
// its closing tag.
std::vector<Series> series(const std::string& svg) {
    std::vector<Series> all;
    const std::string mark = "<g id=\"gnuplot_plot_";
    for (std::size_t at = svg.find(mark); at != std::string::npos; at = svg.find(mark, at + 1)) {
        std::size_t i = at, end = std::string::npos;
        int depth = 0;
        while (i < svg.size()) {
            std::size_t open = svg.find("<g", i), close = svg.find("</g>", i);
            if (close == std::string::npos) break;
            if (open != std::string::npos && open < close &&
                (svg[open + 2] == ' ' || svg[open + 2] == '>')) {
                ++depth;
                i = open + 2;
            } else if (open != std::string::npos && open < close) {
                i = open + 2;
            } else {
                i = close + 4;
                if (--depth == 0) {
                    end = i;
                    break;
                }
            }
        }
        std::string g = svg.substr(at, end == std::string::npos ? std::string::npos : end - at);
        Series s;
        std::size_t t = g.find("<text>");
        if (t != std::string::npos) s.title = g.substr(t + 6, g.find("</text>", t) - t - 6);
        s.points = count(g, "<use ");
        s.polygons = count(g, "<polygon");
        s.svg = g;
        all.push_back(s);
    }
    return all;
}

std::vector<std::string> titles(const std::vector<Series>& ss) {
    std::vector<std::string> t;
    for (const auto& s : ss) t.push_back(s.title);
    return t;
}

// The mapping from data to the picture's pixels, from the tick marks and
// their labels.
struct Axes {
    double x0 = 0, vx0 = 0, x1 = 1, vx1 = 1;  // pixel x of two x ticks and their values
    double y0 = 0, vy0 = 0, y1 = 1, vy1 = 1;  // pixel y of two y ticks and their values
    double bottom = 0;                        // pixel y of the x axis
    double x(double px) const { return vx0 + (px - x0) * (vx1 - vx0) / (x1 - x0); }
    double y(double py) const { return vy0 + (py - y0) * (vy1 - vy0) / (y1 - y0); }
};

// A reader of the SVG text gnuplot writes, one piece after another.
struct Scan {
    std::string_view s;
    std::size_t at = 0;
    // The text `p` next: skipped.
    bool text(std::string_view p) {
        if (s.substr(at, p.size()) != p) return false;
        at += p.size();
        return true;
    }
    // A number of digits and points, with a minus sign if `sign`.
    bool number(double& v, bool sign = false) {
        std::size_t from = at;
        if (sign && at < s.size() && s[at] == '-') ++at;
        bool digit = false;
        for (; at < s.size() && (std::isdigit(static_cast<unsigned char>(s[at])) || s[at] == '.'); ++at)
            digit = digit || s[at] != '.';
        if (!digit) return false;
        v = std::stod(std::string(s.substr(from, at - from)));
        return true;
    }
    void blanks() {
        while (at < s.size() && std::isspace(static_cast<unsigned char>(s[at]))) ++at;
    }
    // Up to the next `c`, which is not skipped.
    bool to(char c) {
        at = s.find(c, at);
        return at != std::string_view::npos;
    }
};

Axes axes(const std::string& svg) {
    // A tick mark is a short path, d='M<x>,<y> L<x>,<y> M...'; its label
    // follows, in a group anchored at its end on the y axis and at its
    // middle on the x axis:
    //   <g transform="translate(...)" ... text-anchor="middle"> <text>12.5</text>
    std::vector<std::pair<double, double>> xs, ys;  // (pixel, value)
    Axes a;
    const std::string mark = "d='M";
    for (std::size_t p = svg.find(mark); p != std::string::npos; p = svg.find(mark, p + 1)) {
        Scan sc{svg, p + mark.size()};
        double px, py, v, unused;
        if (!(sc.number(px) && sc.text(",") && sc.number(py) && sc.text(" L") && sc.number(unused) &&
              sc.text(",") && sc.number(unused) && sc.text(" M") && sc.to('\'') && sc.text("'/>")))
            continue;
        sc.blanks();
        if (!(sc.text("<g transform=\"translate(") && sc.to(')') && sc.text(")\"") && sc.to('>'))) continue;
        std::string_view tag = std::string_view(svg).substr(p, sc.at - p);
        bool middle = tag.ends_with("text-anchor=\"middle\""), end = tag.ends_with("text-anchor=\"end\"");
        sc.text(">");
        sc.blanks();
        if (!(middle || end) || !sc.text("<text>")) continue;
        sc.blanks();
        if (!(sc.number(v, true) && sc.text("</text>"))) continue;
        if (middle) {
            xs.push_back({px, v});
            a.bottom = py;
        } else {
            ys.push_back({py, v});
        }
    }
    if (xs.size() < 2 || ys.size() < 2) {
        ADD_FAILURE() << "no tick marks found";
        return a;
    }
    a.x0 = xs.front().first, a.vx0 = xs.front().second, a.x1 = xs.back().first, a.vx1 = xs.back().second;
    a.y0 = ys.front().first, a.vy0 = ys.front().second, a.y1 = ys.back().first, a.vy1 = ys.back().second;
    return a;
}

// The points a series draws, in data units, sorted; the key's sample (below
// the x axis) left out.
std::vector<std::pair<double, double>> points(const std::string& svg, const Series& s) {
    // <use xlink:href='#gpPt7' transform='translate(<x>,<y>)
    const std::string mark = "<use xlink:href='#gpPt";
    Axes a = axes(svg);
    std::vector<std::pair<double, double>> p;
    for (std::size_t at = s.svg.find(mark); at != std::string::npos; at = s.svg.find(mark, at + 1)) {
        Scan sc{s.svg, at + mark.size()};
        double symbol, px, py;
        if (sc.number(symbol) && sc.text("' transform='translate(") && sc.number(px) && sc.text(",") &&
            sc.number(py) && sc.text(")") && py <= a.bottom + 0.5)
            p.push_back({a.x(px), a.y(py)});
    }
    std::sort(p.begin(), p.end());
    return p;
}

// The line a series draws: its vertices in data units, in order, and the
// number of pieces it is broken into; the key's sample left out.
struct Line {
    std::vector<std::pair<double, double>> vertices;
    int pieces = 0;
};

Line line(const std::string& svg, const Series& s) {
    // <path stroke='...'  d='M509.87,623.50 L548.88,623.50 M161.03,490.18 L...'/>
    Axes a = axes(svg);
    Line l;
    const std::string mark = " d='";
    for (std::size_t at = s.svg.find(mark); at != std::string::npos; at = s.svg.find(mark, at + 1)) {
        Scan sc{s.svg, at + mark.size()};
        for (;;) {
            sc.blanks();
            bool move = sc.text("M");
            if (!move && !sc.text("L")) break;
            double px, py;
            if (!(sc.number(px) && sc.text(",") && sc.number(py))) break;
            if (py > a.bottom + 0.5) continue;
            if (move || l.pieces == 0) ++l.pieces;
            l.vertices.push_back({a.x(px), a.y(py)});
        }
    }
    return l;
}

double span(const std::vector<std::pair<double, double>>& want) {
    double lo = want.front().second, hi = lo;
    for (const auto& w : want) lo = std::min(lo, w.second), hi = std::max(hi, w.second);
    return std::max(1e-6, (hi - lo) * 0.004);
}

// Two sets of points agree to a small part of the picture's span.
void expect_same_points(const std::vector<std::pair<double, double>>& got,
                        const std::vector<std::pair<double, double>>& want) {
    ASSERT_EQ(got.size(), want.size());
    double tol = span(want);
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].first, want[i].first, 0.05) << "point " << i;
        EXPECT_NEAR(got[i].second, want[i].second, tol) << "point " << i << " at " << want[i].first;
    }
}

// A single point, drawn to a small part of the span of the series it is
// one of.
void expect_the_point(const std::vector<std::pair<double, double>>& got,
                      const std::vector<std::pair<double, double>>& want,
                      const std::vector<std::pair<double, double>>& among) {
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(want.size(), 1u);
    EXPECT_NEAR(got[0].first, want[0].first, 0.05);
    EXPECT_NEAR(got[0].second, want[0].second, span(among));
}

// A line drawn through the rows of a table: every vertex on a row (gnuplot
// leaves out a vertex within a pixel of the one before), from the first row
// to the last, with at least `least` of them.
void expect_line_through(const Line& got, const std::vector<std::pair<double, double>>& want, std::size_t least) {
    ASSERT_GE(got.vertices.size(), least);
    ASSERT_FALSE(want.empty());
    double tol = span(want);
    for (const auto& [x, y] : got.vertices) {
        auto near = std::min_element(want.begin(), want.end(), [x = x](const auto& a, const auto& b) {
            return std::abs(a.first - x) < std::abs(b.first - x);
        });
        EXPECT_NEAR(x, near->first, 0.05);
        EXPECT_NEAR(y, near->second, tol) << "at " << near->first;
    }
    EXPECT_NEAR(got.vertices.front().first, want.front().first, 0.05);
    EXPECT_NEAR(got.vertices.back().first, want.back().first, 0.05);
}

bool has_text(const std::string& svg, const std::string& text) {
    return svg.find("<text>" + text + "</text>") != std::string::npos;
}

std::set<std::string> files_with(const fs::path& dir, const std::string& ext) {
    std::set<std::string> names;
    if (!fs::exists(dir)) return names;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ext) names.insert(e.path().stem().string());
    return names;
}

// What a picture must show: its series in order (by their key titles) and
// its axis labels.
struct Picture {
    std::vector<std::string> series;
    std::string xlabel, ylabel;
};

using Expected = std::map<std::string, Picture>;

std::string file_name(std::string n) {
    std::replace(n.begin(), n.end(), '/', '_');
    return n;
}

// The scale of a sub-problem as the labels show it: its time axis, the unit
// of its rates, and the multipliers of Y and Z ("" for 1).
struct Scale {
    std::string x, per, ymult, zmult;
};

// A variable as analysed: its multiplier times its sum.
std::string times(const std::string& mult, const std::string& v) { return mult.empty() ? v : mult + " × " + v; }
std::string ln(const std::string& mult, const std::string& v) {
    return mult.empty() ? "ln " + v : "ln(" + times(mult, v) + ")";
}
std::string part(const std::string& mult, const std::string& v) {
    return mult.empty() ? v : "(" + times(mult, v) + ")";
}

// The pictures of a TAVO30 sub-problem: fit and growth rate of Y and Z, the
// derived quantity on the grid and at the harvests, the fit of the ratio; a
// spline's pictures mark its knots.
void tavo30_sub_problem(Expected& e, int k, const Scale& sc, const std::string& y, const std::string& z,
                        const std::string& ratio, const std::string& how) {
    std::string pre = "tavo30-" + std::to_string(k) + "-";
    std::vector<std::string> fit = {"95% limits", "fitted (" + how + ")", "observed"};
    std::vector<std::string> rate = {"95% limits", "relative growth rate", "at the harvests"};
    if (how == "spline") fit.push_back("knots"), rate.push_back("knots");
    for (auto [v, r, m] : {std::tuple{y, std::string("Y"), sc.ymult}, std::tuple{z, std::string("Z"), sc.zmult}}) {
        e[pre + v + "-fit"] = {fit, sc.x, ln(m, v)};
        e[pre + v + "-rgr"] = {rate, sc.x, "(1/" + r + ")(d" + r + "/dX) of " + v + ", " + sc.per};
    }
    e[pre + "derived"] = {{"95% limits", "(1/Z)(dY/dX)", "at the harvests"},
                          sc.x,
                          "(1/Z)(dY/dX): " + part(sc.ymult, y) + " per " + part(sc.zmult, z) + " " + sc.per};
    e[pre + file_name(ratio) + "-fit"] = {fit, sc.x, part(sc.ymult, y) + " / " + part(sc.zmult, z)};
}

// The pictures of an RGR sub-problem; a harvest of a single plant has a mean
// without a standard error and a ratio estimate without limits, each marked.
void rgr_sub_problem(Expected& e, int k, const Scale& sc, const std::string& y, const std::string& z,
                     bool single_plant_harvest = false) {
    std::string pre = "rgr-" + std::to_string(k) + "-";
    std::vector<std::string> means = {"plants", "± standard error", "harvest mean"};
    std::vector<std::string> estimates = {"95% limits", "ratio estimate"};
    if (single_plant_harvest) means.push_back("no standard error"), estimates.push_back("no 95% limits");
    e[pre + "means-" + y] = {means, sc.x, ln(sc.ymult, y)};
    e[pre + "means-" + z] = {means, sc.x, ln(sc.zmult, z)};
    e[pre + "means-ratio"] = {means, sc.x, part(sc.ymult, y) + " / " + part(sc.zmult, z)};
    e[pre + "rates"] = {{"95% limits, " + y, "rate of " + y, "95% limits, " + z, "rate of " + z},
                        sc.x,
                        "(1/Y)(dY/dX) and (1/Z)(dZ/dX), " + sc.per};
    e[pre + "estimates"] = {estimates, sc.x,
                            "(1/Z)(dY/dX): " + part(sc.ymult, y) + " per " + part(sc.zmult, z) + " " + sc.per};
}

struct Example {
    std::string study, prog;
    Expected pictures;
};

void PrintTo(const Example& e, std::ostream* os) { *os << e.study << "/" << e.prog << ", " << e.pictures.size() << " pictures"; }

std::vector<Example> examples() {
    const Scale days{"DAYS", "per day", "", ""};
    // The times in hours divided by TDIV 24.
    const Scale hours{"HOURS / 24", "per 24 hours", "", ""};
    std::vector<Example> all;
    {
        Example s{"sunflower", "tavo30", {}};
        tavo30_sub_problem(s.pictures, 1, days, "TOTALWT", "LEAFAREA", "TOTA/EAF", "stepwise");
        tavo30_sub_problem(s.pictures, 2, days, "LEAFWT", "LEAFAREA", "LEAF/EAF", "spline");
        tavo30_sub_problem(s.pictures, 3, days, "SHOOTWT", "ROOTWT", "SHOO/OOT", "spline");
        all.push_back(s);
    }
    {
        Example s{"sunflower", "rgr", {}};
        rgr_sub_problem(s.pictures, 1, {"DAYS", "per day", "", "0.0001"}, "TOTALWT", "LEAFAREA");
        rgr_sub_problem(s.pictures, 2, days, "SHOOTWT", "ROOTWT");
        all.push_back(s);
    }
    {
        Example s{"radish", "tavo30", {}};
        tavo30_sub_problem(s.pictures, 1, days, "TOTALMG", "LEAFAREA", "TOTA/EAF", "stepwise");
        tavo30_sub_problem(s.pictures, 2, days, "HYPOCMG", "LEAFMG", "HYPO/EAF", "spline");
        all.push_back(s);
    }
    {
        // Milligrams and square centimetres analysed as grams and square
        // metres; one plant harvested on day 14.
        Example s{"radish", "rgr", {}};
        rgr_sub_problem(s.pictures, 1, {"DAYS", "per day", "0.001", "0.0001"}, "TOTALMG", "LEAFAREA", true);
        rgr_sub_problem(s.pictures, 2, days, "HYPOCMG", "ROOTMG", true);
        all.push_back(s);
    }
    {
        Example s{"maize", "tavo30", {}};
        tavo30_sub_problem(s.pictures, 1, {"HOURS / 24", "per 24 hours", "0.001", "0.0001"}, "SEEDLING", "LEAFAREA",
                           "SEED/EAF", "stepwise");
        tavo30_sub_problem(s.pictures, 2, hours, "SHOOTMG", "ROOTMG", "SHOO/OOT", "spline");
        all.push_back(s);
    }
    {
        Example s{"maize", "rgr", {}};
        rgr_sub_problem(s.pictures, 1, {"HOURS / 24", "per 24 hours", "0.001", "0.0001"}, "SEEDLING", "LEAFAREA");
        rgr_sub_problem(s.pictures, 2, hours, "SHOOTMG", "ROOTMG");
        all.push_back(s);
    }
    return all;
}

// Checks the pictures drawn into `pics` against `want`: each as PNG and SVG
// and nothing else, a line "wrote" for each, and each with its series and
// labels.
void expect_pictures(const fs::path& pics, const Shell& r, const Expected& want) {
    std::set<std::string> names;
    for (const auto& [name, p] : want) names.insert(name);
    EXPECT_EQ(files_with(pics, ".svg"), names);
    EXPECT_EQ(files_with(pics, ".png"), names);
    EXPECT_EQ(count(r.out, "\nwrote ") + (r.out.rfind("wrote ", 0) == 0), static_cast<int>(names.size())) << r.out;
    for (const auto& [name, p] : want) {
        SCOPED_TRACE(name);
        fs::path png = pics / (name + ".png"), svg = pics / (name + ".svg");
        if (!fs::exists(png) || !fs::exists(svg)) continue;  // reported above
        EXPECT_EQ(read_file(png).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        std::string s = read_file(svg);
        EXPECT_EQ(titles(series(s)), p.series);
        EXPECT_TRUE(has_text(s, p.xlabel)) << "no x label " << p.xlabel;
        EXPECT_TRUE(has_text(s, p.ylabel)) << "no y label " << p.ylabel;
    }
}

class ExamplePictures : public testing::TestWithParam<Example> {};

// Every expected picture is drawn from the tables in the run's csv folder,
// and nothing else; each shows its series and is labelled with the names
// and the time axis of the tables.
TEST_P(ExamplePictures, EachPictureWithItsSeriesAndLabels) {
    REQUIRE_GNUPLOT();
    const Example& ex = GetParam();
    TempDir top("plots");
    fs::path run = run_example(top, ex.study, ex.prog);
    fs::path pics = top.path() / "pictures";
    Shell r = plot(run, pics);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    expect_pictures(pics, r, ex.pictures);
}

INSTANTIATE_TEST_SUITE_P(Examples, ExamplePictures, testing::ValuesIn(examples()),
                         [](const testing::TestParamInfo<Example>& i) { return i.param.study + "_" + i.param.prog; });

// The series show the values of the tables: every plant, every harvest, the
// fitted curves through every time of their grid, and one band per segment
// of the joinery.
TEST(PlotCommand, PointsAndLinesOfTheTables) {
    REQUIRE_GNUPLOT();
    TempDir top("plots");
    fs::path sunflower = run_example(top, "sunflower", "tavo30");
    fs::path radish = run_example(top, "radish", "rgr");
    fs::path maize = run_example(top, "maize", "rgr");
    for (const auto& dir : {sunflower, radish, maize}) ASSERT_EQ(plot(dir).status, 0) << dir;

    {
        SCOPED_TRACE("sunflower TAVO30, the spline of LEAFWT in sub-problem 2");
        Table results = read_table(sunflower / "csv/tavo30-results.csv");
        Table curves = read_table(sunflower / "csv/tavo30-curves.csv");
        Where leafwt = {{"subproblem", "2"}, {"role", "Y"}, {"analysis", "spline"}};
        auto with = [](Where w, const std::string& name, const std::string& value) {
            w.push_back({name, value});
            return w;
        };
        std::string fit = read_file(sunflower / "tavo30-2-LEAFWT-fit.svg");
        auto ss = series(fit);
        ASSERT_EQ(ss.size(), 4u);
        expect_same_points(points(fit, ss[2]), values(results, with(leafwt, "quantity", "observed"), "time", "estimate"));
        Line curve = line(fit, ss[1]);
        expect_line_through(curve, values(curves, leafwt, "time", "fitted"), 150);
        EXPECT_EQ(curve.pieces, 1);
        EXPECT_EQ(ss[0].polygons, 1 + 1) << "one band (and the key's sample)";
        // The two estimated knots of the fits table, each a vertical line
        // across the values drawn.
        Table fits = read_table(sunflower / "csv/tavo30-fits.csv");
        auto knots_row = rows_where(fits, leafwt);
        ASSERT_EQ(knots_row.size(), 1u);
        EXPECT_EQ(fits.rows[knots_row[0]][fits.column("knots")], "24.694444444444443 32.86111111111111");
        Line knots = line(fit, ss[3]);
        EXPECT_EQ(ss[3].title, "knots");
        EXPECT_EQ(knots.pieces, 2);
        ASSERT_EQ(knots.vertices.size(), 4u);
        for (int i : {0, 1}) {
            double at = i == 0 ? 24.694444444444443 : 32.86111111111111;
            EXPECT_NEAR(knots.vertices[2 * i].first, at, 0.05);
            EXPECT_NEAR(knots.vertices[2 * i + 1].first, at, 0.05);
            EXPECT_GT(std::abs(knots.vertices[2 * i].second - knots.vertices[2 * i + 1].second), 3.5)
                << "from below the lowest value to above the highest";
        }

        std::string rate = read_file(sunflower / "tavo30-2-LEAFWT-rgr.svg");
        ss = series(rate);
        ASSERT_EQ(ss.size(), 4u);
        EXPECT_EQ(line(rate, ss[3]).pieces, 2) << "the knots";
        expect_line_through(line(rate, ss[1]), values(curves, leafwt, "time", "rgr"), 150);
        expect_same_points(points(rate, ss[2]), values(results, with(leafwt, "quantity", "rgr"), "time", "estimate"));

        // (1/Z)(dY/dX) drawn smooth through its values on the grid of the
        // curves table, its band unbroken, and marked at the harvests.
        std::string derived = read_file(sunflower / "tavo30-2-derived.svg");
        ss = series(derived);
        ASSERT_EQ(ss.size(), 3u);
        const Where derived_curve = {{"subproblem", "2"}, {"role", "derived"}};
        Line smooth = line(derived, ss[1]);
        expect_line_through(smooth, values(curves, derived_curve, "time", "fitted"), 150);
        EXPECT_EQ(smooth.pieces, 1);
        EXPECT_EQ(ss[0].polygons, 1 + 1);
        expect_same_points(points(derived, ss[2]),
                           values(results, {{"subproblem", "2"}, {"quantity", "derived"}}, "time", "estimate"));
        // Sub-problem 3 prints its rates per week (RMULT 7); the pictures
        // keep them per day, and say so.
        EXPECT_TRUE(has_text(read_file(sunflower / "tavo30-3-SHOOTWT-rgr.svg"),
                             "(the reports print the rates multiplied by RMULT, 7)"));
    }
    {
        SCOPED_TRACE("radish RGR: 7 harvests, the one on day 14 of a single plant");
        Table results = read_table(radish / "csv/rgr-results.csv");
        Where leafarea = {{"subproblem", "1"}, {"role", "Z"}, {"analysis", "harvest_mean"}};
        std::string means = read_file(radish / "rgr-1-means-LEAFAREA.svg");
        auto ss = series(means);
        ASSERT_EQ(ss.size(), 4u);
        Where plants = leafarea, mean = leafarea;
        plants.push_back({"quantity", "observed"});
        mean.push_back({"quantity", "mean"});
        expect_same_points(points(means, ss[0]), values(results, plants, "time", "estimate"));
        EXPECT_EQ(points(means, ss[0]).size(), 24u);
        expect_same_points(points(means, ss[2]), values(results, mean, "time", "estimate"));
        EXPECT_EQ(line(means, ss[1]).pieces, 3 * 6) << "a bar and its two ends at each harvest but day 14";
        // Day 14's mean is marked as one without a standard error.
        Where day14 = mean;
        day14.push_back({"time", "14"});
        EXPECT_EQ(ss[3].title, "no standard error");
        expect_the_point(points(means, ss[3]), values(results, day14, "time", "estimate"),
                         values(results, mean, "time", "estimate"));
        // Grams and square metres: YMULT 0.001, ZMULT 0.0001.
        EXPECT_TRUE(has_text(means, "ln(0.0001 × LEAFAREA)"));
        EXPECT_TRUE(has_text(read_file(radish / "rgr-1-means-TOTALMG.svg"), "ln(0.001 × TOTALMG)"));
        std::string est = read_file(radish / "rgr-1-estimates.svg");
        EXPECT_TRUE(has_text(est, "(1/Z)(dY/dX): (0.001 × TOTALMG) per (0.0001 × LEAFAREA) per day"));
        ss = series(est);
        ASSERT_EQ(ss.size(), 3u);
        Where estimates = {{"subproblem", "1"}, {"analysis", "ratio_estimate"}};
        expect_same_points(points(est, ss[1]), values(results, estimates, "time", "estimate"));
        EXPECT_EQ(ss[0].polygons, 2 + 1) << "the band broken at day 14, which has no limits (and the key's sample)";
        estimates.push_back({"time", "14"});
        EXPECT_EQ(ss[2].title, "no 95% limits");
        expect_the_point(points(est, ss[2]), values(results, estimates, "time", "estimate"),
                         values(results, {{"subproblem", "1"}, {"analysis", "ratio_estimate"}}, "time", "estimate"));
    }
    {
        SCOPED_TRACE("maize RGR: sub-problem 1 in three segments, 2 in one");
        Table results = read_table(maize / "csv/rgr-results.csv");
        std::string three = read_file(maize / "rgr-1-rates.svg");
        auto ss = series(three);
        ASSERT_EQ(ss.size(), 4u);
        for (auto [i, role] : {std::pair{1, "Y"}, std::pair{3, "Z"}})
            expect_same_points(points(three, ss[i]),
                               values(results, {{"subproblem", "1"}, {"role", role}, {"quantity", "rate"}}, "time",
                                      "estimate"));
        EXPECT_EQ(ss[0].polygons, 3 + 1);
        EXPECT_EQ(ss[2].polygons, 3 + 1);
        EXPECT_EQ(line(three, ss[1]).pieces, 3);
        std::string one = read_file(maize / "rgr-2-rates.svg");
        ss = series(one);
        ASSERT_EQ(ss.size(), 4u);
        expect_same_points(points(one, ss[1]),
                           values(results, {{"subproblem", "2"}, {"role", "Y"}, {"quantity", "rate"}}, "time", "estimate"));
        EXPECT_EQ(ss[0].polygons, 1 + 1);
    }
}

// Values that are not finite numbers (NA, Inf, -Inf) are left out, and the
// lines and bands they belong to are broken there; the rest is drawn.  A
// quoted title with a doubled quote is read whole.
TEST(PlotCommand, LeavesOutValuesThatAreNotNumbers) {
    REQUIRE_GNUPLOT();
    TempDir top("plots");
    fs::path t = run_example(top, "sunflower", "tavo30");
    fs::path results = t / "csv/tavo30-results.csv", curves = t / "csv/tavo30-curves.csv";
    Where leafwt = {{"subproblem", "2"}, {"role", "Y"}, {"analysis", "spline"}};
    Where observed = leafwt, rgr = leafwt;
    observed.push_back({"quantity", "observed"});
    rgr.push_back({"quantity", "rgr"});
    set_cell(results, observed, 0, "estimate", "NA");
    set_cell(results, observed, 1, "estimate", "Inf");
    set_cell(results, observed, 2, "time", "-Inf");
    set_cell(results, rgr, 3, "estimate", "NA");
    set_cell(curves, leafwt, 50, "fitted", "-Inf");
    set_cell(curves, leafwt, 100, "fitted_lower95", "NA");
    set_cell(curves, leafwt, 120, "rgr_upper95", "Inf");
    // The derived quantity: a value of the grid missing breaks its line,
    // limits missing at a harvest break the band and mark the harvest.
    const Where derived_curve = {{"subproblem", "2"}, {"role", "derived"}};
    const Where derived_rows = {{"subproblem", "2"}, {"quantity", "derived"}};
    set_cell(curves, derived_curve, 60, "fitted", "NA");
    set_cell(curves, derived_curve, 0, "fitted_upper95", "NA");
    set_cell(results, derived_rows, 0, "upper95", "NA");
    set_cell(t / "csv/tavo30-fits.csv", {{"subproblem", "2"}}, 0, "problem", "SUNFLOWER \"GROWTH\", AGAIN");
    Shell r = plot(t);
    ASSERT_EQ(r.status, 0) << r.err;

    std::string fit = read_file(t / "tavo30-2-LEAFWT-fit.svg");
    auto ss = series(fit);
    ASSERT_EQ(ss.size(), 4u);
    EXPECT_EQ(ss[2].points, 37 + 1) << "40 plants, 3 left out (and the key's sample)";
    EXPECT_EQ(line(fit, ss[1]).pieces, 2);
    EXPECT_EQ(ss[0].polygons, 2 + 1);
    EXPECT_TRUE(has_text(fit, "SUNFLOWER &quot;GROWTH&quot;, AGAIN") || has_text(fit, "SUNFLOWER \"GROWTH\", AGAIN"));
    std::string rate = read_file(t / "tavo30-2-LEAFWT-rgr.svg");
    ss = series(rate);
    ASSERT_EQ(ss.size(), 4u);
    EXPECT_EQ(ss[2].points, 7 + 1);
    EXPECT_EQ(ss[0].polygons, 2 + 1);
    EXPECT_EQ(line(rate, ss[1]).pieces, 1);
    EXPECT_TRUE(fs::exists(t / "tavo30-3-SHOO_OOT-fit.svg"));
    std::string derived = read_file(t / "tavo30-2-derived.svg");
    ss = series(derived);
    ASSERT_EQ(ss.size(), 4u);
    EXPECT_EQ(line(derived, ss[1]).pieces, 2);
    EXPECT_EQ(ss[0].polygons, 1 + 1) << "the band starts after the first time";
    EXPECT_EQ(ss[2].points, 8 + 1);
    EXPECT_EQ(ss[3].title, "no 95% limits");
    const Table results_read = read_table(results);
    expect_the_point(points(derived, ss[3]), {values(results_read, derived_rows, "time", "estimate").front()},
                     values(results_read, derived_rows, "time", "estimate"));

    // A series none of whose values is a number has no picture, and a line
    // says so; a fit without limits says that in its title.
    TempDir top2("plots");
    fs::path u = run_example(top2, "sunflower", "tavo30");
    Where shoot = {{"subproblem", "3"}, {"role", "Y"}};
    for (const char* c : {"rgr", "rgr_se", "rgr_lower95", "rgr_upper95", "fitted_lower95", "fitted_upper95"})
        set_column(u / "csv/tavo30-curves.csv", shoot, c, "NA");
    shoot.push_back({"quantity", "rgr"});
    set_column(u / "csv/tavo30-results.csv", shoot, "estimate", "NA");
    set_column(u / "csv/tavo30-results.csv", {{"subproblem", "3"}, {"quantity", "derived"}}, "estimate", "NA");
    set_column(u / "csv/tavo30-curves.csv", {{"subproblem", "3"}, {"role", "derived"}}, "fitted", "NA");
    r = plot(u);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(u / "tavo30-3-SHOOTWT-rgr.svg"));
    EXPECT_FALSE(fs::exists(u / "tavo30-3-derived.svg"));
    EXPECT_TRUE(has_text(read_file(u / "tavo30-3-SHOOTWT-fit.svg"), "ln SHOOTWT (Y): spline fit (its limits are not numbers)"));
    EXPECT_NE(r.out.find("sub-problem 3, SHOOTWT (Y): no picture of its growth rate: none of its values is a number"),
              std::string::npos) << r.out;
    EXPECT_NE(r.out.find("sub-problem 3: no picture of (1/Z)(dY/dX): none of its values is a number"),
              std::string::npos) << r.out;

    fs::path g = run_example(top, "radish", "rgr");
    Where rate_y = {{"subproblem", "1"}, {"role", "Y"}, {"quantity", "rate"}};
    set_cell(g / "csv/rgr-results.csv", rate_y, 1, "estimate", "NA");
    set_cell(g / "csv/rgr-results.csv", rate_y, 3, "time", "Inf");
    r = plot(g);
    ASSERT_EQ(r.status, 0) << r.err;
    auto rates = series(read_file(g / "rgr-1-rates.svg"));
    ASSERT_EQ(rates.size(), 4u);
    EXPECT_EQ(rates[1].points, 5 + 1);
    EXPECT_EQ(rates[0].polygons, 2 + 1) << "the band of Y broken at its 4th harvest";
    EXPECT_EQ(rates[3].points, 7 + 1);
}

// Analyses that could not be fitted have no pictures, and a line says why;
// nor has (1/Z)(dY/dX) without the fits of both Y and Z.  The tables alone,
// in a folder without the reports, are enough.
TEST(PlotCommand, AnalysesThatCouldNotBeFitted) {
    REQUIRE_GNUPLOT();
    TempDir top("plots");
    fs::path f = fixture("tavo30/spline_rejected");
    run_in_folder(top.path() / "run", f, f / "fort1", "tavo30", {"--csv", (top.path() / "tables").string()});
    fs::path pics = top.path() / "pictures";
    Shell r = plot(top.path() / "tables", pics);
    ASSERT_EQ(r.status, 0) << r.err;

    Expected want;
    auto fitted = [&want](int k, const std::string& v, bool rate) {
        std::string pre = "tavo30-" + std::to_string(k) + "-" + file_name(v);
        want[pre + "-fit"] = {};
        if (rate) want[pre + "-rgr"] = {};
    };
    fitted(1, "LEAFAREA", true);
    fitted(2, "LEAFWT", true), fitted(2, "LEAF/EAF", false);
    fitted(3, "ROOTWT", true), fitted(3, "STEM/OOT", false);
    for (int k : {4, 5}) {
        fitted(k, k == 4 ? "TOTALWT" : "LEAFWT", true), fitted(k, "LEAFAREA", true);
        fitted(k, k == 4 ? "TOTA/EAF" : "LEAF/EAF", false);
        want["tavo30-" + std::to_string(k) + "-derived"] = {};
    }
    std::set<std::string> names;
    for (const auto& [name, p] : want) names.insert(name);
    EXPECT_EQ(files_with(pics, ".svg"), names);

    for (const char* why :
         {"sub-problem 1, LEAFWT (Y): not drawn: the spline analysis could not fit it: A KNOT LIES AT OR BEYOND THE "
          "FIRST OR THE LAST TIME (36 plants, 12 harvests)\n",
          "sub-problem 1: no picture of (1/Z)(dY/dX), as LEAFWT (Y) could not be fitted\n",
          "sub-problem 1, LEAF/EAF (the ratio Y/Z): not drawn:",
          "sub-problem 2, LEAFAREA (Z): not drawn: the spline analysis could not fit it: THE KNOTS LEAVE A B-SPLINE "
          "WITHOUT A DATA TIME OF ITS OWN",
          "sub-problem 2: no picture of (1/Z)(dY/dX), as LEAFAREA (Z) could not be fitted\n",
          "sub-problem 3, STEMWT (Y): not drawn: the spline analysis could not fit it: FEWER DISTINCT TIMES THAN "
          "SPLINE COEFFICIENTS (36 plants, 6 harvests)\n"})
        EXPECT_NE(r.out.find(why), std::string::npos) << why << "\nin:\n" << r.out;
    EXPECT_EQ(count(r.out, "not drawn"), 4);
    EXPECT_EQ(count(r.out, "no picture of"), 3);
}

// When no analysis at all could be fitted there is nothing to draw, and
// that is no failure: a line for each says why, and the status is 0.
TEST(PlotCommand, NothingFittedIsSaidNotFailed) {
    REQUIRE_GNUPLOT();
    TempDir top("plots");
    fs::path tables = top.path() / "tables";
    fs::create_directories(tables);
    std::string fits = "problem,subproblem,subproblem_title,role,variable,analysis,fitted,note,n,harvests,knots,"
                       "time_variable,tdiv,ymult,zmult,rmult\n";
    for (const char* a : {"Y,STEMWT,stepwise,FALSE,\"3 DISTINCT TIMES, AT LEAST 4 ARE NEEDED\",12,3,NA,",
                          "Z,LEAFAREA,stepwise,FALSE,\"3 DISTINCT TIMES, AT LEAST 4 ARE NEEDED\",12,3,NA,"})
        fits += "P,1,S," + std::string(a) + "DAYS,1,1,1,1\n";
    write_file(tables / "tavo30-fits.csv", fits);
    write_file(tables / "tavo30-results.csv", "subproblem,role,analysis,quantity,time,estimate,lower95,upper95\n");
    write_file(tables / "tavo30-curves.csv",
               "subproblem,role,analysis,time,fitted,fitted_lower95,fitted_upper95,rgr,rgr_lower95,rgr_upper95\n");
    Shell r = plot_with({"--out", (top.path() / "pictures").string(), tables.string()}, top.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "sub-problem 1, STEMWT (Y): not drawn: the stepwise analysis could not fit it: 3 DISTINCT TIMES, AT "
              "LEAST 4 ARE NEEDED (12 plants, 3 harvests)\n"
              "sub-problem 1, LEAFAREA (Z): not drawn: the stepwise analysis could not fit it: 3 DISTINCT TIMES, AT "
              "LEAST 4 ARE NEEDED (12 plants, 3 harvests)\n"
              "sub-problem 1: no picture of (1/Z)(dY/dX), as neither STEMWT (Y) nor LEAFAREA (Z) could be fitted\n");
    EXPECT_TRUE(files_with(top.path() / "pictures", ".svg").empty());
}

// The tables are found in the folder given or in its folder csv; without
// them the command says how to write them.
TEST(PlotCommand, FindsTheTablesOrSaysHowToWriteThem) {
    REQUIRE_GNUPLOT();
    TempDir top("plots");
    fs::path run = run_example(top, "radish", "rgr");
    ASSERT_EQ(plot(run / "csv", top.path() / "from-csv").status, 0);
    ASSERT_EQ(plot(run, top.path() / "from-run").status, 0);
    EXPECT_EQ(files_with(top.path() / "from-csv", ".svg"), files_with(top.path() / "from-run", ".svg"));
    EXPECT_EQ(files_with(top.path() / "from-run", ".svg").size(), 10u);

    // A run without --csv: its plot files say which program it was.
    fs::path ex = kSource / "examples/radish";
    fs::path bare = run_in_folder(top.path() / "bare", ex / "rgr", ex / "fort1", "rgr", {});
    Shell r = plot(bare);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no tables in " + bare.string()), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("rgr --csv csv) && "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("tavo30 --csv"), std::string::npos) << r.err;
    EXPECT_TRUE(files_with(bare, ".png").empty());

    fs::path empty = top.path() / "empty";
    fs::create_directories(empty);
    r = plot(empty);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("tavo30 --csv csv) && "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("rgr --csv csv) && "), std::string::npos) << r.err;
}

// Tables older than the reports beside them are an earlier run's: refused,
// with the command that writes them again.
TEST(PlotCommand, RefusesTablesOlderThanTheReports) {
    REQUIRE_GNUPLOT();
    TempDir top("plots");
    fs::path run = run_example(top, "sunflower", "tavo30");
    // A later run without --csv: its reports are newer than the tables
    // (an hour newer, should the clock be coarse).
    RunResult again = run_in(program("TAVO30"), run);
    ASSERT_EQ(again.status, 0) << again.err;
    for (const auto& e : fs::directory_iterator(run / "csv"))
        fs::last_write_time(e.path(), fs::last_write_time(run / "SUMMARY") - std::chrono::hours(1));
    for (const fs::path& dir : {run, run / "csv"}) {
        Shell r = plot(dir, top.path() / "pictures");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind((kSource / "scripts/plot.sh").string() + ": " + (run / "csv/tavo30-").string(), 0), 0u)
            << r.err;
        EXPECT_NE(r.err.find(" is older than " + (run / "SUMMARY").string()), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("tavo30 --csv csv) && "), std::string::npos) << r.err;
        EXPECT_TRUE(files_with(top.path() / "pictures", ".png").empty());
    }

    // TAVO30's tables after an RGR run in the same folder, with tables of
    // its own: RGR's are drawn, TAVO30's refused.
    fs::path both = run_example(top, "radish", "tavo30");
    fs::copy_file(kSource / "examples/radish/rgr/fort2", both / "fort2", fs::copy_options::overwrite_existing);
    ASSERT_EQ(run_in(program("RGR"), both, {}, {"--csv", "csv"}).status, 0);
    for (const auto& e : fs::directory_iterator(both / "csv"))
        if (e.path().filename().string().starts_with("tavo30-"))
            fs::last_write_time(e.path(), fs::last_write_time(both / "SUMMARY") - std::chrono::hours(1));
    Shell r = plot(both);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("tavo30-fits.csv is older than " + (both / "SUMMARY").string()), std::string::npos) << r.err;
    EXPECT_EQ(files_with(both, ".svg").size(), 10u);
    for (const auto& f : files_with(both, ".svg")) EXPECT_EQ(f.rfind("rgr-", 0), 0u) << f;
}

// Without gnuplot the command says how to install it and fails.
TEST(PlotCommand, SaysHowToInstallGnuplotWhenItIsMissing) {
    TempDir top("plots");
    fs::path run = run_example(top, "sunflower", "rgr");
    fs::path bin = top.path() / "no-gnuplot";
    fs::create_directories(bin);
    Shell r = plot(run, {}, "PATH=" + quoted(bin));
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("apt-get install gnuplot-nox"), std::string::npos) << r.err;
    EXPECT_TRUE(files_with(run, ".png").empty());
}

// Nor without python3, whose csv module reads the tables.
TEST(PlotCommand, SaysHowToInstallPython3WhenItIsMissing) {
    REQUIRE_GNUPLOT();
    TempDir top("plots");
    fs::path run = run_example(top, "sunflower", "rgr");
    fs::path bin = top.path() / "no-python3";
    fs::create_directories(bin);
    Shell where = shell({"/bin/sh", "-c", "command -v gnuplot"}, top.path());
    ASSERT_EQ(where.status, 0);
    fs::create_symlink(where.out.substr(0, where.out.find('\n')), bin / "gnuplot");
    Shell r = plot(run, {}, "PATH=" + quoted(bin));
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, (kSource / "scripts/plot.sh").string() +
                         ": python3 is not installed; on Debian or Ubuntu install it with: sudo apt-get install python3\n");
    EXPECT_TRUE(files_with(run, ".png").empty());
}

// The helper that reads the tables for plot.sh, on small tables written by
// hand: a quoted title with doubled quotes, commas and a line end is one
// field, CR LF line ends are read as LF, and the data files gnuplot draws
// hold the finite values, an empty line where a line or band breaks (a
// value missing, a new segment), the means without a standard error and the
// rates without limits apart.
TEST(PlotTablesHelper, WritesTheColumnsGnuplotDraws) {
    TempDir top("plots");
    fs::path tables = top.path() / "tables", work = top.path() / "work";
    fs::create_directories(tables);
    fs::create_directories(work);
    const std::string sub = "\"A \"\"QUOTED\"\", TITLE\",1,\"TWO\nLINES, ONE FIELD\",";
    write_file(tables / "rgr-fits.csv",
               "problem,subproblem,subproblem_title,role,variable,analysis,smoothing,segments,boundaries,"
               "time_variable,tdiv,ymult,zmult,rmult\n" +
                   sub + "Y,TOTALMG,harvest_mean,NA,NA,NA,HOURS,24,0.001,1e-04,1\n" +
                   sub + "Z,LEAFAREA,harvest_mean,NA,NA,NA,HOURS,24,0.001,1e-04,1\n" +
                   sub + "Y,TOTALMG,joinery,2,2,3,HOURS,24,0.001,1e-04,1\n");
    std::string results = "subproblem,role,analysis,quantity,harvest,time,estimate,se,lower95,upper95\n";
    for (const char* row : {"1,Y,harvest_mean,observed,1,1,-5.2,NA,NA,NA",
                            "1,Y,harvest_mean,observed,1,1,-5.3,NA,NA,NA",
                            "1,Y,harvest_mean,observed,2,2,NA,NA,NA,NA",
                            "1,Y,harvest_mean,mean,1,1,-5.25,0.05,NA,NA",
                            "1,Y,harvest_mean,mean,2,2,-4.5,NA,NA,NA",
                            "1,Y,harvest_mean,mean,3,Inf,-4,0.1,NA,NA",
                            "1,Y,harvest_mean,mean,4,4,-3.5,0.1,NA,NA",
                            "1,Y,joinery,rate,1,1,0.3,0.01,0.28,0.32",
                            "1,Y,joinery,rate,2,2,0.31,0.01,0.29,0.33",
                            "1,Y,joinery,rate,3,3,0.32,NA,NA,NA",
                            "1,Y,joinery,rate,4,4,0.2,0.01,0.18,0.22",
                            "2,Y,harvest_mean,mean,1,1,9,1,NA,NA"})
        results += std::string(row) + "\r\n";
    write_file(tables / "rgr-results.csv", results);

    Shell r = shell({"python3", (kSource / "scripts/plot_tables.py").string(), tables.string(), work.string(), "rgr"},
                    top.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    for (auto [file, want] : std::vector<std::pair<std::string, std::string>>{
             {"pictures", "rgr-1-means-TOTALMG\nrgr-1-rates\n"},
             {"s1.Y.plants", "1 -5.2\n1 -5.3\n"},
             {"s1.Y.mean", "1 -5.25\n2 -4.5\n\n4 -3.5\n"},
             {"s1.Y.meanse", "1 -5.25 0.05\n4 -3.5 0.1\n"},
             {"s1.Y.meannose", "2 -4.5\n"},
             {"s1.Y.rate", "1 0.3\n2 0.31\n3 0.32\n\n4 0.2\n"},
             {"s1.Y.rateband", "1 0.28 0.32\n2 0.29 0.33\n\n4 0.18 0.22\n"},
             {"s1.Y.ratenolimits", "3 0.32\n"}})
        EXPECT_EQ(read_file(work / file), want) << file;
    EXPECT_FALSE(fs::exists(work / "s2.Y.mean")) << "sub-problem 2 is not in the fits table";

    std::string means = read_file(work / "rgr-1-means-TOTALMG.gp");
    for (const char* line : {"set title \"A \\\"QUOTED\\\", TITLE\\nSub-problem 1: TWO\\nLINES, ONE FIELD\\nharvest "
                             "means of ln(0.001 × TOTALMG) with their standard errors\"\n",
                             "set xlabel \"HOURS / 24\"\n", "set ylabel \"ln(0.001 × TOTALMG)\"\n",
                             "title 'no standard error'"})
        EXPECT_NE(means.find(line), std::string::npos) << line << "\nin:\n" << means;
    std::string rates = read_file(work / "rgr-1-rates.gp");
    for (const char* line : {"(joinery, 2 segments, spans of 2 harvests)",
                             "set ylabel \"(1/Y)(dY/dX) and (1/Z)(dZ/dX), per 24 hours\"\n",
                             "title 'no 95% limits, TOTALMG'"})
        EXPECT_NE(rates.find(line), std::string::npos) << line << "\nin:\n" << rates;

    // A table without a column the pictures need.
    std::string fits = read_file(tables / "rgr-fits.csv");
    fits.replace(fits.find(",tdiv,"), 6, ",TDIV,");
    write_file(tables / "rgr-fits.csv", fits);
    r = shell({"python3", (kSource / "scripts/plot_tables.py").string(), tables.string(), work.string(), "rgr"},
              top.path(), "PLOT_COMMAND=plot.sh");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "plot.sh: " + (tables / "rgr-fits.csv").string() +
                         " has no column tdiv: a table of another version of the programs?\n");
}

// The labels name the variables as analysed, their multipliers written out,
// and rates per unit of the time axis, in words for a time named for a unit;
// the units a study file gives stand beside the names (tables without the
// unit columns are those of runs of classic files).
TEST(PlotTablesHelper, LabelsInTheUnitsAnalysed) {
    struct Case {
        std::string time, tdiv, ymult, zmult, xlabel, per, lny, ratio;
        std::string time_unit = "", y_unit = "", z_unit = "";
    };
    const std::vector<Case> cases = {
        {"DAYS", "1", "1", "1", "DAYS", "per day", "ln TOTALMG", "TOTALMG / LEAFAREA"},
        {"HOURS", "24", "0.001", "1e-04", "HOURS / 24", "per 24 hours", "ln(0.001 × TOTALMG)",
         "(0.001 × TOTALMG) / (0.0001 × LEAFAREA)"},
        {"DAYS", "7", "1000", "1", "DAYS / 7", "per 7 days", "ln(1000 × TOTALMG)", "(1000 × TOTALMG) / LEAFAREA"},
        {"Weeks", "1", "2.5", "1", "Weeks", "per week", "ln(2.5 × TOTALMG)", "(2.5 × TOTALMG) / LEAFAREA"},
        {"TIME", "1", "1", "1", "TIME", "per unit of TIME", "ln TOTALMG", "TOTALMG / LEAFAREA"},
        {"T", "0.5", "1", "1", "T / 0.5", "per 0.5 units of T", "ln TOTALMG", "TOTALMG / LEAFAREA"},
        {"day", "1", "1", "1", "day [d]", "per d", "ln TOTALMG [g]", "TOTALMG [g] / LEAFAREA [cm2]", "d", "g", "cm2"},
        {"DAYS", "7", "0.001", "1", "DAYS [d] / 7", "per 7 d", "ln(0.001 × TOTALMG [mg])",
         "(0.001 × TOTALMG [mg]) / LEAFAREA", "d", "mg", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time + " / " + c.tdiv + ", YMULT " + c.ymult + ", ZMULT " + c.zmult);
        TempDir top("plots");
        fs::path tables = top.path() / "tables", work = top.path() / "work";
        fs::create_directories(tables);
        fs::create_directories(work);
        std::string fits = "problem,subproblem,subproblem_title,role,variable,analysis,smoothing,segments,boundaries,"
                           "time_variable,tdiv,ymult,zmult,rmult";
        const bool units = !c.time_unit.empty();
        fits += units ? ",time_unit,y_unit,z_unit\n" : "\n";
        for (const char* v : {"Y,TOTALMG,harvest_mean,NA,NA,NA,", "Z,LEAFAREA,harvest_mean,NA,NA,NA,",
                              "Y,TOTALMG,joinery,2,1,NA,", "derived,(1/Z)(DY/DX),ratio_estimate,NA,NA,NA,"})
            fits += "P,1,S," + std::string(v) + c.time + "," + c.tdiv + "," + c.ymult + "," + c.zmult + ",1" +
                    (units ? "," + c.time_unit + "," + c.y_unit + "," + c.z_unit : "") + "\n";
        write_file(tables / "rgr-fits.csv", fits);
        std::string results = "subproblem,role,analysis,quantity,harvest,time,estimate,se,lower95,upper95\n";
        for (const char* role : {"Y", "Z", "ratio"})
            results += "1," + std::string(role) + ",harvest_mean,mean,1,1,1,0.1,NA,NA\n";
        results += "1,Y,joinery,rate,1,1,0.3,0.01,0.28,0.32\n1,derived,ratio_estimate,estimate,1,1,5,1,3,7\n";
        write_file(tables / "rgr-results.csv", results);
        Shell r = shell({"python3", (kSource / "scripts/plot_tables.py").string(), tables.string(), work.string(),
                         "rgr"},
                        top.path());
        ASSERT_EQ(r.status, 0) << r.err;
        auto label = [&work](const std::string& picture, const std::string& axis) {
            std::string gp = read_file(work / (picture + ".gp"));
            std::size_t at = gp.find("set " + axis + " \"");
            if (at == std::string::npos) return std::string("(none)");
            at += axis.size() + 6;
            return gp.substr(at, gp.find("\"\n", at) - at);
        };
        EXPECT_EQ(label("rgr-1-means-TOTALMG", "xlabel"), c.xlabel);
        EXPECT_EQ(label("rgr-1-means-TOTALMG", "ylabel"), c.lny);
        EXPECT_EQ(label("rgr-1-means-ratio", "ylabel"), c.ratio);
        EXPECT_EQ(label("rgr-1-rates", "ylabel"), "(1/Y)(dY/dX) and (1/Z)(dZ/dX), " + c.per);
        std::string per_z = c.ratio.substr(c.ratio.find(" / ") + 3);
        EXPECT_EQ(label("rgr-1-estimates", "ylabel"),
                  "(1/Z)(dY/dX): " + c.ratio.substr(0, c.ratio.find(" / ")) + " per " + per_z + " " + c.per);
    }
}

// The tables of a run with --csv of any name are found from the run folder,
// and the pictures go beside the reports, wherever the tables are; --out
// puts them elsewhere, and tables with no reports need it.
TEST(PlotCommand, PicturesGoBesideTheReports) {
    REQUIRE_GNUPLOT();
    TempDir top("plots");
    fs::path ex = kSource / "examples/radish";
    fs::path run = run_in_folder(top.path() / "run", ex / "rgr", ex / "fort1", "rgr", {"--csv", "tables"});
    fs::path away = top.path() / "away";
    run_in_folder(top.path() / "elsewhere", ex / "rgr", ex / "fort1", "rgr", {"--csv", away.string()});
    const std::set<std::string> none;
    struct Case {
        std::string what;
        std::vector<std::string> args;
        int status;
        fs::path pictures;  // where the 10 pictures go, if drawn
        std::string err;    // a part of the standard error
    };
    const std::vector<Case> cases = {
        {"the run folder", {run.string()}, 0, run, ""},
        {"the tables' folder", {(run / "tables").string()}, 0, run, ""},
        {"--out", {"--out", (top.path() / "o1").string(), (run / "tables").string()}, 0, top.path() / "o1", ""},
        {"--out=", {"--out=" + (top.path() / "o2").string(), run.string()}, 0, top.path() / "o2", ""},
        {"a second folder", {run.string(), (top.path() / "o3").string()}, 0, top.path() / "o3", ""},
        {"tables with no reports, and --out", {away.string(), "--out", (top.path() / "o4").string()}, 0,
         top.path() / "o4", ""},
        {"tables with no reports", {away.string()}, 2, {},
         "no reports (SUMMARY, OUT) beside the tables in " + away.string() +
             " nor in the folder above: say where the pictures go with --out DIR\n"},
        {"two output folders", {"--out", "a", run.string(), "b"}, 2, {}, "two output folders: --out a and b\n"},
        {"an unknown option", {"--png", run.string()}, 2, {}, "unknown option --png\n"},
        {"no folder", {}, 2, {}, "usage: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator(run))
            if (e.path().extension() == ".svg" || e.path().extension() == ".png") fs::remove(e.path());
        Shell r = plot_with(c.args, top.path());
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        if (c.status == 0) {
            EXPECT_EQ(r.err, "");
        }
        if (!c.pictures.empty()) {
            EXPECT_EQ(files_with(c.pictures, ".svg").size(), 10u);
            EXPECT_EQ(files_with(c.pictures, ".png").size(), 10u);
        }
        if (c.pictures != run) {
            EXPECT_EQ(files_with(run, ".svg"), none);
        }
        EXPECT_EQ(files_with(run / "tables", ".svg"), none);
        EXPECT_EQ(files_with(away, ".svg"), none);
    }

    // Tables in two folders of a run: which to draw is not guessed.
    run_in(program("RGR"), run, {}, {"--csv", "more"});
    Shell r = plot_with({run.string()}, top.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("tables in more than one folder of " + run.string() + "; name the one to draw:\n"),
              std::string::npos) << r.err;
    EXPECT_NE(r.err.find((run / "more").string()), std::string::npos) << r.err;
    EXPECT_NE(r.err.find((run / "tables").string()), std::string::npos) << r.err;
}

// --help tells the command line, the pictures and where they go, and needs
// neither gnuplot nor python3.
TEST(PlotCommand, Help) {
    TempDir top("plots");
    for (const char* opt : {"--help", "-h"}) {
        Shell r = plot_with({opt}, top.path(), "PATH=" + quoted(top.path()));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind("usage: " + (kSource / "scripts/plot.sh").string() + " [--out DIR] FOLDER [OUTPUT_FOLDER]\n", 0),
                  0u) << r.out;
        for (const char* part : {"beside the reports", "tavo30-<k>-<variable>-fit", "rgr-<k>-estimates",
                                 "ln(0.001 × TOTALMG)", "Exit status"})
            EXPECT_NE(r.out.find(part), std::string::npos) << part;
    }
}

}  // namespace
