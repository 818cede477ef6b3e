// The study file: a study described by column names in TOML (study.toml),
// read into a StudySpec and written from one.
//
// The reader checks what the file alone can tell: its syntax, every key's
// name and type, and the counts each key allows (1 to 3 columns in a sum, at
// most 5 knots, a span of 2 or more, at most 8 rising boundaries).  What
// needs the table (a column that is not in it, more than 9 measured columns)
// is checked where the study is built from the table and its description, with the
// same form of message: key_error() below.  Every value keeps the line and
// column of its key in the description's `places`, for those messages.
//
// A message names the file, the line and column, the key, what was found and
// what to do:
//   study file study.toml, line 9, column 1, key span of [[analysis]] 2:
//   found 1; a span is a whole number of harvests, 2 or more
// The reader's own errors are thrown as rt::RunError with that text after
// the program's name ("TAVO30: "), as every error of a run begins.
//
// The keys (both programs read the same file; each uses its own keys of an
// analysis and passes over the other's):
//   title, data, data_title, time  strings; time is required, data may come
//                                  from --data; data is relative to the file
//   time_origin                    an ISO date: a TOML date or date and time
//                                  (without a zone), or a string
//   plant                          a column
//   by                             a column or a list of columns
//   missing                        a list of texts, ["", "NA"] by default
//   stepwise                       "classic" (the default) or "sound"
//   [units]                        column = "unit"
//   [[analysis]], one or more:
//     title, y_name, z_name        strings (names: empty for the default)
//     y, z                         a column or a list of 1 to 3 (required)
//     y_scale, z_scale, time_divisor, rate_scale
//                                  numbers above 0, 1 by default
//     y_knots, z_knots             (TAVO30) a count 0..5 of estimated knots,
//                                  or a list of up to 5, each a number (a
//                                  set knot) or "estimate"
//     span                         (RGR) a whole number, 2 or more
//     boundaries                   (RGR) up to 8 rising whole numbers from 1
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/study_spec.h"

namespace growth {

// A study file is a few lines; one larger than this is not one, and is
// refused before it is read, so that reading it takes bounded memory.
constexpr std::size_t kMaxStudyFileBytes = 1 << 20;

// Reads the study file at `path`.  `program` ("TAVO30") begins every
// message; without one the messages begin with "study file".  A study
// file need not name its data (`data`): the command line's --data may; the
// caller says so when neither does.
StudySpec read_study_file(const std::string& path, std::string_view program = {});

// The same from the file's text; `file` names it in messages.
StudySpec parse_study_file(std::string_view text, const std::string& file, std::string_view program = {});

// How a key of an [[analysis]] is named in messages: "span of [[analysis]] 2"
// for key "span" of the second analysis (`index` counts from 0).
std::string analysis_key(std::size_t index, std::string_view key);

// A message about a key of the study, in the form of every study file
// message: "study file F, line L, column C, key K: what".  The file is left
// out when the description did not come from one, the line and column when the
// place is not known (0).
std::string key_error(const StudySpec& spec, std::string_view key, const KeyPlace& place, std::string_view what);

// The number of single-character insertions, deletions, substitutions and
// swaps of neighbours that turn `a` into `b`, letters compared without case.
std::size_t edit_distance(std::string_view a, std::string_view b);

// Of `names`, the one nearest to `name` by edit_distance (the first of
// equals), if it is near enough to be what was meant: at most a third of
// the longer name's characters changed (at least 1, at most 3), or the one
// name the other with characters added at its end, the common part at
// least half of it.  Empty when none is.
std::string nearest_name(std::string_view name, const std::vector<std::string>& names);

// Which program's keys of an [[analysis]] write_study_file writes.
enum class StudyKeys { both, tavo30, rgr };

// The study file of `spec`, with a comment before each group of keys, that
// read_study_file reads back to an equal spec (its places aside).  Numbers
// are written in the shortest form that reads back to the same double.
std::string write_study_file(const StudySpec& spec, StudyKeys keys = StudyKeys::both);

// A TOML basic string: quotes, backslashes and control characters escaped,
// other characters (UTF-8) as they are, so that a name holding a line end
// cannot end a comment or a key.
std::string toml_string(std::string_view s);

}  // namespace growth
