// The Python module tavo._core: the library's calls, with the study and its
// results as plain Python values (dicts, lists, NumPy arrays).  The tavo
// package builds the DataFrames from them; this module only converts.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "tavo/tavo.h"

namespace py = pybind11;

namespace {

// A message or report as Python text: UTF-8, with any byte that is not
// (a title typed in another encoding) kept as a lone surrogate, so that
// encoding it back with "surrogateescape" gives the program's bytes.
py::str text(const std::string& s) {
    PyObject* o = PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "surrogateescape");
    if (!o) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(o);
}

py::list texts(const std::vector<std::string>& lines) {
    py::list l;
    for (const std::string& s : lines) l.append(text(s));
    return l;
}

const char* kind_name(tavo::Kind k) {
    switch (k) {
        case tavo::Kind::Number: return "number";
        case tavo::Kind::Count: return "count";
        case tavo::Kind::Text: return "text";
        case tavo::Kind::Flag: return "flag";
    }
    return "number";
}

template <class T>
py::array_t<T> array_of(const std::vector<T>& v) {
    py::array_t<T> a(static_cast<py::ssize_t>(v.size()));
    std::copy(v.begin(), v.end(), a.mutable_data());
    return a;
}

// A table as (name, kind, values) for each column: a float64 array for a
// number, count or flag (NaN for NA); for a text, its distinct texts (a
// list of str: the writer writes valid UTF-8), each row's number among them
// and whether it is NA (two arrays).
py::list columns_of(const tavo::Table& t) {
    py::list columns;
    for (const tavo::TableColumn& c : t.columns) {
        py::object values;
        if (c.kind == tavo::Kind::Text) {
            values = py::make_tuple(c.levels, array_of(c.level), array_of(c.missing));
        } else {
            values = array_of(c.number);
        }
        columns.append(py::make_tuple(c.name, kind_name(c.kind), values));
    }
    return columns;
}

py::dict result_of(const tavo::Result& r) {
    py::dict d;
    d["program"] = r.program;
    py::dict tables;
    for (const tavo::Table& t : r.tables) tables[py::str(t.name)] = py::make_tuple(t.rows, columns_of(t));
    d["tables"] = tables;
    py::dict reports;
    for (const auto& [name, text] : r.reports) reports[py::str(name)] = py::bytes(text);
    d["reports"] = reports;
    d["warnings"] = texts(r.warnings);
    d["diagnostics"] = text(r.diagnostics);
    d["status"] = r.status;
    return d;
}

// Python's tavo.StudyError, set by the package when it imports the module
// and held for the life of the process.
py::handle g_study_error;

// Runs `call` without the GIL and turns its StudyError into Python's.
template <class Call>
py::dict run(Call&& call) {
    std::optional<tavo::Result> r;
    std::optional<tavo::StudyError> error;
    {
        py::gil_scoped_release released;
        try {
            r.emplace(call());
        } catch (const tavo::StudyError& e) {
            error.emplace(e);
        }
    }
    if (error) {
        py::object e = g_study_error(text(error->what()), error->status(), texts(error->warnings()));
        PyErr_SetObject(g_study_error.ptr(), e.ptr());
        throw py::error_already_set();
    }
    return result_of(*r);
}

tavo::RunOptions options_of(bool reports, bool strict, bool sound_stepwise) {
    tavo::RunOptions o;
    o.reports = reports;
    o.strict = strict;
    o.sound_stepwise = sound_stepwise;
    o.text_rows = false;  // the package builds its columns from the levels
    return o;
}

bool is_rgr(const std::string& program) { return program == "rgr" || program == "RGR"; }

template <class T>
T get(const py::dict& d, const char* key, T fallback) {
    return d.contains(key) ? d[key].cast<T>() : fallback;
}

tavo::KnotSpec knots_of(const py::handle& v) {
    tavo::KnotSpec k;
    if (v.is_none()) return k;
    if (py::isinstance<py::int_>(v)) {
        for (long n = v.cast<long>(); n > 0; --n) k.knots.emplace_back(std::nullopt);
        return k;
    }
    for (const py::handle& knot : v) {
        if (py::isinstance<py::str>(knot))
            k.knots.emplace_back(std::nullopt);  // "estimate": checked by the package
        else
            k.knots.emplace_back(knot.cast<double>());
    }
    return k;
}

// The study's description from the package's checked keyword arguments:
// the keys of a study file, an analysis' keys in each dict of "analysis".
tavo::StudySpec spec_of(const py::dict& d) {
    tavo::StudySpec s;
    s.title = get<std::string>(d, "title", "");
    s.data_title = get<std::string>(d, "data_title", "");
    s.time = get<std::string>(d, "time", "");
    s.plant = get<std::string>(d, "plant", "");
    s.by = get<std::vector<std::string>>(d, "by", {});
    if (d.contains("missing")) s.missing = d["missing"].cast<std::vector<std::string>>();
    if (d.contains("time_origin") && !d["time_origin"].is_none()) s.time_origin = d["time_origin"].cast<std::string>();
    s.units = get<std::map<std::string, std::string>>(d, "units", {});
    s.stepwise = get<std::string>(d, "stepwise", "classic");
    for (const py::handle& h : d["analysis"]) {
        const py::dict a = h.cast<py::dict>();
        tavo::AnalysisSpec an;
        an.title = get<std::string>(a, "title", "");
        an.y = get<std::vector<std::string>>(a, "y", {});
        an.z = get<std::vector<std::string>>(a, "z", {});
        an.y_name = get<std::string>(a, "y_name", "");
        an.z_name = get<std::string>(a, "z_name", "");
        an.y_scale = get<double>(a, "y_scale", 1);
        an.z_scale = get<double>(a, "z_scale", 1);
        an.time_divisor = get<double>(a, "time_divisor", 1);
        an.rate_scale = get<double>(a, "rate_scale", 1);
        if (a.contains("y_knots")) an.y_knots = knots_of(a["y_knots"]);
        if (a.contains("z_knots")) an.z_knots = knots_of(a["z_knots"]);
        an.span = get<int>(a, "span", 2);
        an.boundaries = get<std::vector<int>>(a, "boundaries", {});
        s.analyses.push_back(std::move(an));
    }
    return s;
}

// The table: for each column its name and either a float64 array (NaN for a
// missing value) or a list of str (None for a missing value, given as "").
tavo::ColumnTable table_of(const py::list& columns, std::size_t rows) {
    tavo::ColumnTable t;
    for (const py::handle& h : columns) {
        const py::tuple c = h.cast<py::tuple>();
        tavo::Column col;
        col.name = c[0].cast<std::string>();
        if (py::isinstance<py::array>(c[1])) {
            const auto a = c[1].cast<py::array_t<double, py::array::c_style | py::array::forcecast>>();
            col.number.assign(a.data(), a.data() + a.size());
        } else {
            for (const py::handle& v : c[1]) col.text.push_back(v.is_none() ? std::string() : v.cast<std::string>());
        }
        t.columns.push_back(std::move(col));
    }
    for (std::size_t r = 0; r < rows; ++r) t.line.push_back(static_cast<long>(r + 1));
    return t;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
    m.doc() = "The growth analyses of TAVO30 and RGR, in memory (the tavo package's core).";
    m.def("set_study_error", [](py::object cls) { g_study_error = cls.release(); });
    m.def(
        "run_classic",
        [](const std::string& program, const std::string& data_set, const std::string& problem, bool reports,
           bool strict, bool sound_stepwise) {
            const tavo::ClassicStudy study{data_set, problem};
            const tavo::RunOptions o = options_of(reports, strict, sound_stepwise);
            return run([&] { return is_rgr(program) ? tavo::run_rgr(study, o) : tavo::run_tavo30(study, o); });
        },
        py::arg("program"), py::arg("data_set"), py::arg("problem"), py::arg("reports") = true,
        py::arg("strict") = false, py::arg("sound_stepwise") = false);
    m.def(
        "run_columns",
        [](const std::string& program, const py::list& columns, std::size_t rows, const py::dict& spec, bool reports,
           bool strict, bool sound_stepwise) {
            const tavo::ColumnTable table = table_of(columns, rows);
            const tavo::StudySpec study = spec_of(spec);
            const tavo::RunOptions o = options_of(reports, strict, sound_stepwise);
            return run([&] {
                return is_rgr(program) ? tavo::run_rgr(table, study, o) : tavo::run_tavo30(table, study, o);
            });
        },
        py::arg("program"), py::arg("columns"), py::arg("rows"), py::arg("spec"), py::arg("reports") = true,
        py::arg("strict") = false, py::arg("sound_stepwise") = false);
    m.def(
        "run_study_file",
        [](const std::string& path, const std::string& program, bool reports, bool strict, bool sound_stepwise) {
            const tavo::RunOptions o = options_of(reports, strict, sound_stepwise);
            return run([&] { return tavo::run_study_file(path, program, o); });
        },
        py::arg("path"), py::arg("program"), py::arg("reports") = true, py::arg("strict") = false,
        py::arg("sound_stepwise") = false);
}
