// The picture command scripts/plot.sh on runs of the shipped examples and on
// plot files with values that could not be printed.
//
// Each example study examples/<study>/ is run by its program in a
// temporary folder, the command draws its pictures into a folder of their
// own, and each picture is checked in its SVG form: the plotted series
// (gnuplot's <g id="gnuplot_plot_N"> groups) with the title each shows in the
// key, the axis labels, and for some the number of points or of filled
// bands.  The PNG form must be there and be a PNG.  Without gnuplot the
// pictures cannot be drawn and those tests are skipped.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string_view>

#include "tests/support/run_program.h"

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

// Runs scripts/plot.sh on a run folder, with an output folder when given.
Shell plot(const fs::path& run, const fs::path& pictures = {}, const std::string& env = "") {
    fs::path o = run.parent_path() / "plot.stdout", e = run.parent_path() / "plot.stderr";
    std::string cmd = env + " /bin/bash " + quoted(kSource / "scripts/plot.sh") + " " + quoted(run) +
                      (pictures.empty() ? "" : " " + quoted(pictures)) + " >" + quoted(o) + " 2>" + quoted(e);
    int w = std::system(cmd.c_str());
    Shell r;
    r.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
    r.out = read_file(o);
    r.err = read_file(e);
    return r;
}

// Runs a program on an example in a new folder `dir` under `top`.
fs::path run_example(const TempDir& top, const std::string& study, const std::string& prog) {
    fs::path dir = top.path() / (study + "-" + prog);
    fs::create_directories(dir);
    fs::path ex = kSource / "examples" / study;
    fs::path data = fs::exists(ex / prog / "fort1") ? ex / prog / "fort1" : ex / "fort1";
    fs::copy_file(data, dir / "fort1");
    fs::copy_file(ex / prog / "fort2", dir / "fort2");
    std::string exe = prog == "tavo30" ? "TAVO30" : "RGR";
    RunResult r = run_in(program(exe), dir);
    EXPECT_EQ(r.status, 0) << exe << " on " << study << ":\n" << r.err;
    return dir;
}

// One plotted series of an SVG picture.
struct Series {
    std::string title;  // its text in the key
    int points = 0;     // point symbols drawn, the key's sample included
    int polygons = 0;   // filled areas, the key's sample included
    std::string svg;    // the group itself
};

int count(const std::string& s, const std::string& what) {
    int n = 0;
    for (std::size_t i = s.find(what); i != std::string::npos; i = s.find(what, i + what.size())) ++n;
    return n;
}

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

// Pairs of values of a plot file's lines first..last (from 1): the time in
// columns 2..tw+1 and the 10 columns from column cy.  Lines where either is
// not a number are left out.
std::vector<std::pair<double, double>> columns(const fs::path& f, int first, int last, int tw, int cy) {
    std::vector<std::pair<double, double>> p;
    std::stringstream in(read_file(f));
    int n = 0;
    for (std::string line; std::getline(in, line);) {
        if (++n < first || n > last) continue;
        try {
            p.push_back({std::stod(line.substr(1, tw)), std::stod(line.substr(cy - 1, 10))});
        } catch (const std::exception&) {
        }
    }
    std::sort(p.begin(), p.end());
    return p;
}

// Two sets of points agree to a small part of the picture's span.
void expect_same_points(const std::vector<std::pair<double, double>>& got,
                        const std::vector<std::pair<double, double>>& want) {
    ASSERT_EQ(got.size(), want.size());
    double lo = want.front().second, hi = lo;
    for (const auto& w : want) lo = std::min(lo, w.second), hi = std::max(hi, w.second);
    double tol = std::max(1e-6, (hi - lo) * 0.004);
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].first, want[i].first, 0.05) << "point " << i;
        EXPECT_NEAR(got[i].second, want[i].second, tol) << "point " << i << " at " << want[i].first;
    }
}

bool has_text(const std::string& svg, const std::string& text) {
    return svg.find("<text>" + text + "</text>") != std::string::npos;
}

std::set<std::string> files_with(const fs::path& dir, const std::string& ext) {
    std::set<std::string> names;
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

// The pictures of a TAVO30 sub-problem: fit and growth rate of Y and Z, fit
// of the ratio.
void tavo30_sub_problem(Expected& e, int k, const std::string& x, const std::string& y, const std::string& z,
                        const std::string& ratio, const std::string& how_y, const std::string& how_z,
                        const std::string& how_ratio) {
    auto file = [](std::string n) {
        std::replace(n.begin(), n.end(), '/', '_');
        return n;
    };
    std::string pre = "tavo30-" + std::to_string(k) + "-";
    for (auto [v, how] : {std::pair{y, how_y}, std::pair{z, how_z}}) {
        e[pre + v + "-fit"] = {{"95% limits", "fitted (" + how + ")", "observed"}, x, "ln " + v};
        e[pre + v + "-rgr"] = {{"95% limits", "relative growth rate"}, x, "(1/Y)(dY/dX) of " + v};
    }
    e[pre + file(ratio) + "-fit"] = {{"95% limits", "fitted (" + how_ratio + ")", "observed"}, x, ratio};
}

// The pictures of an RGR sub-problem.
void rgr_sub_problem(Expected& e, int k, const std::string& x, const std::string& y, const std::string& z) {
    std::string pre = "rgr-" + std::to_string(k) + "-";
    std::vector<std::string> means = {"plants", "± standard error", "harvest mean"};
    e[pre + "means-" + y] = {means, x, "ln " + y};
    e[pre + "means-" + z] = {means, x, "ln " + z};
    e[pre + "means-ratio"] = {means, x, y + " / " + z};
    e[pre + "rates"] = {{"95% limits, " + y, "rate of " + y, "95% limits, " + z, "rate of " + z},
                        x,
                        "(1/Y)(dY/dX) by joinery, per unit of time"};
    e[pre + "estimates"] = {{"95% limits", "ratio estimate"}, x,
                            "(1/Z)(dY/dX): " + y + " per " + z + " per unit of time"};
}

struct Example {
    std::string study, prog;
    Expected pictures;
};

void PrintTo(const Example& e, std::ostream* os) { *os << e.study << "/" << e.prog << ", " << e.pictures.size() << " pictures"; }

std::vector<Example> examples() {
    std::vector<Example> all;
    {
        Example s{"sunflower", "tavo30", {}};
        tavo30_sub_problem(s.pictures, 1, "DAYS", "TOTALWT", "LEAFAREA", "TOTA/EAF", "stepwise", "stepwise",
                           "stepwise");
        tavo30_sub_problem(s.pictures, 2, "DAYS", "LEAFWT", "LEAFAREA", "LEAF/EAF", "spline", "spline", "spline");
        tavo30_sub_problem(s.pictures, 3, "DAYS", "SHOOTWT", "ROOTWT", "SHOO/OOT", "spline", "spline", "spline");
        all.push_back(s);
    }
    {
        Example s{"sunflower", "rgr", {}};
        rgr_sub_problem(s.pictures, 1, "DAYS", "TOTALWT", "LEAFAREA");
        rgr_sub_problem(s.pictures, 2, "DAYS", "SHOOTWT", "ROOTWT");
        all.push_back(s);
    }
    {
        Example s{"radish", "tavo30", {}};
        tavo30_sub_problem(s.pictures, 1, "DAYS", "TOTALMG", "LEAFAREA", "TOTA/EAF", "stepwise", "stepwise",
                           "stepwise");
        tavo30_sub_problem(s.pictures, 2, "DAYS", "HYPOCMG", "LEAFMG", "HYPO/EAF", "spline", "spline", "spline");
        all.push_back(s);
    }
    {
        Example s{"radish", "rgr", {}};
        rgr_sub_problem(s.pictures, 1, "DAYS", "TOTALMG", "LEAFAREA");
        rgr_sub_problem(s.pictures, 2, "DAYS", "HYPOCMG", "ROOTMG");
        all.push_back(s);
    }
    {
        Example s{"maize", "tavo30", {}};
        tavo30_sub_problem(s.pictures, 1, "HOURS", "SEEDLING", "LEAFAREA", "SEED/EAF", "stepwise", "stepwise",
                           "stepwise");
        tavo30_sub_problem(s.pictures, 2, "HOURS", "SHOOTMG", "ROOTMG", "SHOO/OOT", "spline", "spline", "spline");
        all.push_back(s);
    }
    {
        Example s{"maize", "rgr", {}};
        rgr_sub_problem(s.pictures, 1, "HOURS", "SEEDLING", "LEAFAREA");
        rgr_sub_problem(s.pictures, 2, "HOURS", "SHOOTMG", "ROOTMG");
        all.push_back(s);
    }
    return all;
}

class ExamplePictures : public testing::TestWithParam<Example> {};

// Every expected picture is written, as PNG and as SVG, and nothing else;
// each shows its series and is labelled with the names from the reports.
TEST_P(ExamplePictures, EachPictureWithItsSeriesAndLabels) {
    REQUIRE_GNUPLOT();
    const Example& ex = GetParam();
    TempDir top("plots");
    fs::path run = run_example(top, ex.study, ex.prog);
    fs::path pics = top.path() / "pictures";
    Shell r = plot(run, pics);
    ASSERT_EQ(r.status, 0) << r.err;

    std::set<std::string> want;
    for (const auto& [name, p] : ex.pictures) want.insert(name);
    EXPECT_EQ(files_with(pics, ".svg"), want);
    EXPECT_EQ(files_with(pics, ".png"), want);
    EXPECT_EQ(count(r.out, "\nwrote ") + (r.out.rfind("wrote ", 0) == 0), static_cast<int>(want.size())) << r.out;

    for (const auto& [name, p] : ex.pictures) {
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

INSTANTIATE_TEST_SUITE_P(Examples, ExamplePictures, testing::ValuesIn(examples()),
                         [](const testing::TestParamInfo<Example>& i) { return i.param.study + "_" + i.param.prog; });

// The series show the values of the plot files: every plant, every harvest,
// the right columns, and one band per segment of the joinery.
TEST(PlotCommand, PointsOfThePlotFiles) {
    REQUIRE_GNUPLOT();
    TempDir top("plots");
    fs::path sunflower = run_example(top, "sunflower", "tavo30");
    fs::path radish = run_example(top, "radish", "rgr");
    fs::path maize = run_example(top, "maize", "rgr");
    for (const auto& dir : {sunflower, radish, maize}) ASSERT_EQ(plot(dir).status, 0) << dir;

    // fort4: line 1 heads the block of ln TOTALWT, lines 2-41 its 40 plants
    // (time, fitted, lower, upper, observed), line 42 heads the growth rates,
    // lines 43-50 its 8 harvests (time, rate, lower, upper).
    {
        SCOPED_TRACE("sunflower TAVO30");
        std::string fit = read_file(sunflower / "tavo30-1-TOTALWT-fit.svg");
        auto ss = series(fit);
        ASSERT_EQ(ss.size(), 3u);
        expect_same_points(points(fit, ss[2]), columns(sunflower / "fort4", 2, 41, 10, 42));
        std::string rate = read_file(sunflower / "tavo30-1-TOTALWT-rgr.svg");
        ss = series(rate);
        ASSERT_EQ(ss.size(), 2u);
        expect_same_points(points(rate, ss[1]), columns(sunflower / "fort4", 43, 50, 10, 12));
    }
    // fort11 (time, then mean and standard error of ln Y, ln Z, Y/Z) and
    // fort15 (time, ln Y, ln Z, Y/Z of each plant) of radish's first
    // sub-problem: 7 harvests, 24 plants, the harvest on day 14 of one plant
    // only; fort14 (time, estimate, upper, lower).
    {
        SCOPED_TRACE("radish RGR");
        std::string means = read_file(radish / "rgr-1-means-LEAFAREA.svg");
        auto ss = series(means);
        ASSERT_EQ(ss.size(), 3u);
        expect_same_points(points(means, ss[0]), columns(radish / "fort15", 1, 24, 5, 17));
        expect_same_points(points(means, ss[2]), columns(radish / "fort11", 1, 7, 5, 27));
        std::string est = read_file(radish / "rgr-1-estimates.svg");
        ss = series(est);
        ASSERT_EQ(ss.size(), 2u);
        expect_same_points(points(est, ss[1]), columns(radish / "fort14", 1, 7, 5, 7));
        EXPECT_EQ(ss[0].polygons, 2 + 1) << "the band broken at day 14, which has no limits (and the key's sample)";
    }
    // fort13 (time, rate, upper and lower of Y, the same of Z) of maize:
    // sub-problem 1 on lines 1-10 in three segments, 2 on lines 11-20 in one.
    {
        SCOPED_TRACE("maize RGR");
        std::string three = read_file(maize / "rgr-1-rates.svg");
        auto ss = series(three);
        ASSERT_EQ(ss.size(), 4u);
        expect_same_points(points(three, ss[1]), columns(maize / "fort13", 1, 10, 5, 7));
        expect_same_points(points(three, ss[3]), columns(maize / "fort13", 1, 10, 5, 37));
        EXPECT_EQ(ss[0].polygons, 3 + 1);
        EXPECT_EQ(ss[2].polygons, 3 + 1);
        std::string one = read_file(maize / "rgr-2-rates.svg");
        ss = series(one);
        ASSERT_EQ(ss.size(), 4u);
        expect_same_points(points(one, ss[1]), columns(maize / "fort13", 11, 20, 5, 7));
        EXPECT_EQ(ss[0].polygons, 1 + 1);
    }
}

// Replaces the field of `width` columns at column `first` (from 1) of line
// `line` (from 1) of a CR LF file.
void set_field(const fs::path& f, int line, int first, int width, const std::string& value) {
    std::string s = read_file(f);
    std::size_t at = 0;
    for (int i = 1; i < line; ++i) at = s.find("\r\n", at) + 2;
    std::string v = std::string(width - std::min<int>(width, value.size()), ' ') + value;
    s.replace(at + first - 1, width, v);
    write_file(f, s);
}

// Values printed as NaN or as asterisks (a field too narrow) are left out;
// the rest of the picture is drawn.
TEST(PlotCommand, LeavesOutValuesThatCouldNotBePrinted) {
    REQUIRE_GNUPLOT();
    TempDir top("plots");
    fs::path t = run_example(top, "sunflower", "tavo30");
    // fort4 line 1 is the header of ln TOTALWT's block, lines 2-41 its plants,
    // line 42 the header of the growth rates, 43-50 the harvests.
    set_field(t / "fort4", 2, 42, 10, "NaN");          // an observed value
    set_field(t / "fort4", 3, 42, 10, "**********");   // another
    set_field(t / "fort4", 2, 12, 10, "**********");   // a fitted value: the harvest's next plant has it
    set_field(t / "fort4", 44, 12, 10, "NaN");         // a growth rate
    set_field(t / "fort4", 45, 2, 10, "**********");   // the time of another
    Shell r = plot(t);
    ASSERT_EQ(r.status, 0) << r.err;
    auto fit = series(read_file(t / "tavo30-1-TOTALWT-fit.svg"));
    ASSERT_EQ(fit.size(), 3u);
    EXPECT_EQ(fit[2].points, 38 + 1);
    auto rate = series(read_file(t / "tavo30-1-TOTALWT-rgr.svg"));
    ASSERT_EQ(rate.size(), 2u);
    EXPECT_EQ(rate[1].points, 6 + 1);
    EXPECT_TRUE(fs::exists(t / "tavo30-3-SHOO_OOT-fit.svg"));

    fs::path g = run_example(top, "radish", "rgr");
    // fort13: time, then rate, upper and lower limit of Y, then of Z.
    set_field(g / "fort13", 2, 7, 10, "**********");
    set_field(g / "fort13", 3, 2, 5, "*****");
    r = plot(g);
    ASSERT_EQ(r.status, 0) << r.err;
    auto rates = series(read_file(g / "rgr-1-rates.svg"));
    ASSERT_EQ(rates.size(), 4u);
    EXPECT_EQ(rates[1].points, 5 + 1);
    EXPECT_EQ(rates[3].points, 6 + 1);
}

// From the plot files alone, without the reports, the same pictures are
// drawn: TAVO30's sub-problems told apart by their ratio analyses, RGR's by
// the harvest times starting again, its variables then called Y and Z.
TEST(PlotCommand, DrawsFromThePlotFilesAlone) {
    REQUIRE_GNUPLOT();
    TempDir top("plots");
    fs::path t = run_example(top, "sunflower", "tavo30");
    fs::path g = run_example(top, "sunflower", "rgr");
    ASSERT_EQ(plot(t, top.path() / "with-reports").status, 0);
    for (const auto& dir : {t, g}) {
        fs::remove(dir / "SUMMARY");
        fs::remove(dir / "OUT");
    }
    ASSERT_EQ(plot(t).status, 0);
    EXPECT_EQ(files_with(t, ".svg"), files_with(top.path() / "with-reports", ".svg"));
    EXPECT_EQ(files_with(t, ".svg").size(), 15u);

    ASSERT_EQ(plot(g).status, 0);
    std::set<std::string> want;
    for (std::string k : {"1", "2"})
        for (std::string n : {"means-Y", "means-Z", "means-ratio", "rates", "estimates"}) want.insert("rgr-" + k + "-" + n);
    EXPECT_EQ(files_with(g, ".svg"), want);
    // The second sub-problem: its 40 plants on lines 41-80 of fort15, its 8
    // harvests on lines 9-16 of fort11 (ln Y in the columns from 7).
    std::string means = read_file(g / "rgr-2-means-Y.svg");
    auto ss = series(means);
    ASSERT_EQ(ss.size(), 3u);
    expect_same_points(points(means, ss[0]), columns(g / "fort15", 41, 80, 5, 7));
    expect_same_points(points(means, ss[2]), columns(g / "fort11", 9, 16, 5, 7));
    EXPECT_TRUE(has_text(means, "DAYS")) << "the time is named from the data set";
}

TEST(PlotCommand, RefusesAFolderWithoutPlotFiles) {
    REQUIRE_GNUPLOT();
    TempDir top("plots");
    fs::path empty = top.path() / "empty";
    fs::create_directories(empty);
    Shell r = plot(empty);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("no plot files"), std::string::npos) << r.err;
    EXPECT_TRUE(files_with(empty, ".png").empty());
}

// A plot file older than the reports beside it is an earlier run's: TAVO30's
// fort4 after RGR has run in the same folder, or any plot file made older.
TEST(PlotCommand, DrawsNoPlotFileOlderThanTheReports) {
    REQUIRE_GNUPLOT();
    TempDir top("plots");
    fs::path run = run_example(top, "sunflower", "tavo30");
    fs::copy_file(kSource / "examples/sunflower/rgr/fort2", run / "fort2", fs::copy_options::overwrite_existing);
    ASSERT_EQ(run_in(program("RGR"), run).status, 0);
    Shell r = plot(run);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("fort4 in " + run.string() + " is older than the reports beside it (an earlier run's): "
                         "not drawn"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(files_with(run, ".png").empty());
    for (const auto& f : files_with(run, ".png")) EXPECT_EQ(f.rfind("rgr-", 0), 0u) << f;

    auto later = fs::last_write_time(run / "SUMMARY") + std::chrono::seconds(1);
    fs::last_write_time(run / "OUT", later);
    r = plot(run, top.path() / "none");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("no plot files"), std::string::npos) << r.err;
}

// Without gnuplot the command says how to install it and fails.
TEST(PlotCommand, SaysHowToInstallGnuplotWhenItIsMissing) {
    TempDir top("plots");
    fs::path run = run_example(top, "sunflower", "rgr");
    fs::path bin = top.path() / "no-gnuplot";
    fs::create_directories(bin);
    Shell r = plot(run, {}, "PATH=" + quoted(bin));
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("apt-get install gnuplot-nox"), std::string::npos) << r.err;
    EXPECT_TRUE(files_with(run, ".png").empty());
}

}  // namespace
