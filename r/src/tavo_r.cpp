// The package's entry points: R values to the library's study, the
// library's result to R values.  Nothing is decided here: the R functions
// check their arguments and make the conditions, the library runs the
// study.  A run's input error comes back as a value (its message, status
// and the warnings before it), not as an R error, so that the R side can
// give the warnings first and then stop with the program's message.
#include <Rcpp.h>

#include <cmath>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo/tavo.h"

namespace {

std::string text_of(SEXP s) { return std::string(Rcpp::as<std::string>(s)); }

std::vector<std::string> texts_of(SEXP s) {
    if (Rf_isNull(s)) return {};
    return Rcpp::as<std::vector<std::string>>(s);
}

SEXP utf8(const std::string& s) { return Rf_mkCharLenCE(s.data(), static_cast<int>(s.size()), CE_UTF8); }

Rcpp::CharacterVector character(const std::vector<std::string>& v) {
    Rcpp::CharacterVector out(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) SET_STRING_ELT(out, i, utf8(v[i]));
    return out;
}

// A column of a tidy table as the R vector read.csv gives for it, given the
// column's class: numbers as doubles, counts as integers, flags as logicals,
// texts as characters, with NA where the table says NA.
SEXP column_vector(const tavo::TableColumn& c, std::size_t rows) {
    switch (c.kind) {
        case tavo::Kind::Number: {
            Rcpp::NumericVector v(rows);
            for (std::size_t i = 0; i < rows; ++i) v[i] = std::isnan(c.number[i]) ? NA_REAL : c.number[i];
            return v;
        }
        case tavo::Kind::Count: {
            Rcpp::IntegerVector v(rows);
            for (std::size_t i = 0; i < rows; ++i)
                v[i] = std::isnan(c.number[i]) ? NA_INTEGER : static_cast<int>(c.number[i]);
            return v;
        }
        case tavo::Kind::Flag: {
            Rcpp::LogicalVector v(rows);
            for (std::size_t i = 0; i < rows; ++i) v[i] = std::isnan(c.number[i]) ? NA_LOGICAL : c.number[i] != 0;
            return v;
        }
        case tavo::Kind::Text: {
            // Each distinct text made into an R string once: a table
            // repeats its titles and names on every row.
            Rcpp::CharacterVector levels(c.levels.size());
            for (std::size_t l = 0; l < c.levels.size(); ++l) SET_STRING_ELT(levels, l, utf8(c.levels[l]));
            Rcpp::CharacterVector v(rows);
            for (std::size_t i = 0; i < rows; ++i)
                SET_STRING_ELT(v, i, c.missing[i] ? NA_STRING : STRING_ELT(levels, c.level[i]));
            return v;
        }
    }
    return R_NilValue;
}

Rcpp::List data_frame(const tavo::Table& t) {
    Rcpp::List df(t.columns.size());
    Rcpp::CharacterVector names(t.columns.size());
    for (std::size_t c = 0; c < t.columns.size(); ++c) {
        df[c] = column_vector(t.columns[c], t.rows);
        SET_STRING_ELT(names, c, utf8(t.columns[c].name));
    }
    df.attr("names") = names;
    // The compact form of row names 1..n, as data.frame() makes them.
    if (t.rows == 0)
        df.attr("row.names") = Rcpp::IntegerVector(0);
    else
        df.attr("row.names") = Rcpp::IntegerVector::create(NA_INTEGER, -static_cast<int>(t.rows));
    df.attr("class") = "data.frame";
    return df;
}

Rcpp::List result_value(const tavo::Result& r) {
    Rcpp::List tables(r.tables.size());
    std::vector<std::string> table_names;
    for (std::size_t i = 0; i < r.tables.size(); ++i) {
        tables[i] = data_frame(r.tables[i]);
        table_names.push_back(r.tables[i].name);
    }
    tables.attr("names") = character(table_names);
    std::vector<std::string> report_names, report_texts;
    for (const auto& [name, text] : r.reports) {
        report_names.push_back(name);
        report_texts.push_back(text);
    }
    Rcpp::CharacterVector reports = character(report_texts);
    reports.attr("names") = character(report_names);
    return Rcpp::List::create(Rcpp::Named("program") = r.program, Rcpp::Named("tables") = tables,
                              Rcpp::Named("reports") = reports, Rcpp::Named("warnings") = character(r.warnings),
                              Rcpp::Named("diagnostics") = character({r.diagnostics}));
}

Rcpp::List error_value(const tavo::StudyError& e) {
    return Rcpp::List::create(Rcpp::Named("error") = character({e.what()}), Rcpp::Named("status") = e.status(),
                              Rcpp::Named("warnings") = character(e.warnings()));
}

tavo::RunOptions run_options(SEXP reports, SEXP strict) {
    tavo::RunOptions o;
    o.reports = Rcpp::as<bool>(reports);
    o.strict = Rcpp::as<bool>(strict);
    o.text_rows = false;
    return o;
}

bool is_rgr(SEXP program) { return text_of(program) == "RGR"; }

// The knots of a curve as the R side gives them: a number for each knot,
// NA for one to estimate.
tavo::KnotSpec knots_of(SEXP s) {
    tavo::KnotSpec k;
    for (double v : Rcpp::as<std::vector<double>>(s))
        k.knots.push_back(std::isnan(v) ? std::nullopt : std::optional<double>(v));
    return k;
}

tavo::AnalysisSpec analysis_of(const Rcpp::List& a) {
    tavo::AnalysisSpec s;
    s.title = text_of(a["title"]);
    s.y = texts_of(a["y"]);
    s.z = texts_of(a["z"]);
    s.y_name = text_of(a["y_name"]);
    s.z_name = text_of(a["z_name"]);
    s.y_scale = Rcpp::as<double>(a["y_scale"]);
    s.z_scale = Rcpp::as<double>(a["z_scale"]);
    s.time_divisor = Rcpp::as<double>(a["time_divisor"]);
    s.rate_scale = Rcpp::as<double>(a["rate_scale"]);
    s.y_knots = knots_of(a["y_knots"]);
    s.z_knots = knots_of(a["z_knots"]);
    s.span = Rcpp::as<int>(a["span"]);
    s.boundaries = Rcpp::as<std::vector<int>>(a["boundaries"]);
    return s;
}

tavo::StudySpec study_of(const Rcpp::List& s) {
    tavo::StudySpec spec;
    spec.title = text_of(s["title"]);
    spec.data_title = text_of(s["data_title"]);
    spec.time = text_of(s["time"]);
    spec.plant = text_of(s["plant"]);
    spec.by = texts_of(s["by"]);
    spec.missing = texts_of(s["missing"]);
    if (!Rf_isNull(s["time_origin"])) spec.time_origin = text_of(s["time_origin"]);
    const Rcpp::CharacterVector units = s["units"];
    if (units.size() > 0) {
        const std::vector<std::string> names = texts_of(units.attr("names"));
        for (R_xlen_t i = 0; i < units.size(); ++i)
            spec.units[names[i]] = std::string(Rcpp::as<std::string>(units[i]));
    }
    spec.stepwise = text_of(s["stepwise"]);
    const Rcpp::List analyses = s["analyses"];
    for (R_xlen_t i = 0; i < analyses.size(); ++i) spec.analyses.push_back(analysis_of(analyses[i]));
    return spec;
}

// The table of a data frame: its numeric columns as numbers (NA as
// not-a-number), its other columns as texts (the R side has made them
// texts), each row's number as its line.
tavo::ColumnTable table_of(const Rcpp::List& columns, SEXP label) {
    tavo::ColumnTable t;
    t.file = text_of(label);
    const std::vector<std::string> names = texts_of(columns.attr("names"));
    R_xlen_t rows = 0;
    for (R_xlen_t i = 0; i < columns.size(); ++i) {
        const SEXP v = columns[i];
        tavo::Column c;
        c.name = names[i];
        rows = Rf_xlength(v);
        if (TYPEOF(v) == REALSXP) {
            const double* x = REAL(v);
            c.number.assign(x, x + rows);
        } else {
            c.text.reserve(rows);
            for (R_xlen_t r = 0; r < rows; ++r) c.text.emplace_back(Rf_translateCharUTF8(STRING_ELT(v, r)));
        }
        t.columns.push_back(std::move(c));
    }
    for (R_xlen_t r = 0; r < rows; ++r) t.line.push_back(static_cast<long>(r + 1));
    return t;
}

template <class Run>
SEXP guarded(Run run) {
    try {
        return result_value(run());
    } catch (const tavo::StudyError& e) {
        return error_value(e);
    }
}

}  // namespace

extern "C" SEXP tavo_run_classic(SEXP program, SEXP data_set, SEXP problem, SEXP reports, SEXP strict) {
    BEGIN_RCPP
    const tavo::ClassicStudy study{text_of(data_set), text_of(problem)};
    const tavo::RunOptions o = run_options(reports, strict);
    return guarded([&] { return is_rgr(program) ? tavo::run_rgr(study, o) : tavo::run_tavo30(study, o); });
    END_RCPP
}

extern "C" SEXP tavo_run_columns(SEXP program, SEXP columns, SEXP label, SEXP study, SEXP reports, SEXP strict) {
    BEGIN_RCPP
    const tavo::ColumnTable table = table_of(columns, label);
    const tavo::StudySpec spec = study_of(study);
    const tavo::RunOptions o = run_options(reports, strict);
    return guarded([&] { return is_rgr(program) ? tavo::run_rgr(table, spec, o) : tavo::run_tavo30(table, spec, o); });
    END_RCPP
}

extern "C" SEXP tavo_run_study_file(SEXP path, SEXP program, SEXP reports, SEXP strict) {
    BEGIN_RCPP
    const std::string file = text_of(path), name = text_of(program);
    const tavo::RunOptions o = run_options(reports, strict);
    return guarded([&] { return tavo::run_study_file(file, name, o); });
    END_RCPP
}

// Texts of numbers read as the nearest doubles.  R's own reader (read.csv,
// as.numeric) may miss the nearest double of a text of 17 digits by a unit
// in the last place; the tidy tables' texts are the shortest that read back
// to their doubles, so reading them exactly needs a reader that rounds
// correctly.  "NA" and texts that are not numbers give NA.
extern "C" SEXP tavo_exact_numbers(SEXP texts) {
    BEGIN_RCPP
    const R_xlen_t n = Rf_xlength(texts);
    Rcpp::NumericVector out(n);
    for (R_xlen_t i = 0; i < n; ++i) {
        const SEXP s = STRING_ELT(texts, i);
        out[i] = NA_REAL;
        if (s == NA_STRING) continue;
        const char* text = CHAR(s);
        char* end = nullptr;
        const double v = std::strtod(text, &end);
        if (end != text && *end == '\0' && std::string_view(text) != "NA") out[i] = v;
    }
    return out;
    END_RCPP
}

static const R_CallMethodDef kCalls[] = {
    {"tavo_exact_numbers", reinterpret_cast<DL_FUNC>(&tavo_exact_numbers), 1},
    {"tavo_run_classic", reinterpret_cast<DL_FUNC>(&tavo_run_classic), 5},
    {"tavo_run_columns", reinterpret_cast<DL_FUNC>(&tavo_run_columns), 6},
    {"tavo_run_study_file", reinterpret_cast<DL_FUNC>(&tavo_run_study_file), 4},
    {nullptr, nullptr, 0},
};

extern "C" void R_init_tavo(DllInfo* dll) {
    R_registerRoutines(dll, nullptr, kCalls, nullptr, nullptr);
    R_useDynamicSymbols(dll, FALSE);
}
