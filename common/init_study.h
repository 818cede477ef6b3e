// A starter study: a commented study.toml made from a table's columns, so
// that a user with a spreadsheet has a study file to correct rather than one
// to write from nothing.
//
// What it guesses, each guess said in the file:
//  - the time: the first column of numbers or ISO dates named like a time
//    (one of its words day, days, time, hour, hours, das, dap, dat, dae,
//    date, week or weeks, without case); failing that the first column of
//    dates, then the first column of numbers;
//  - the plant: the first column of text named like an id (plant, id, pot,
//    sample, individual), failing that the first column of text; the other
//    columns of text are offered as groups (by), commented out;
//  - one analysis: the first column of numbers after the time as y, the
//    next as z (y again when there is no other), with both programs' keys,
//    since each program runs every analysis of the file and ignores the
//    other's keys.
// A column is of numbers when every cell but the missing values ("" and
// "NA") is a number, of dates when every one is a date.
#pragma once

#include <string>

#include "common/study_spec.h"

namespace growth {

// The text of the starter study of `table`, whose file the study names as
// `data` (relative to the study file).  `command` ("tavo30") is named in
// its comments.  Throws rt::RunError, without the program's name, when the
// table has no column a study can use as its time or as a measure.
std::string starter_study(const ColumnTable& table, const std::string& data, const std::string& command);

// --init TABLE: reads the table and writes study.toml in its folder, never
// over a file that is there; says on the standard output what it wrote and
// what to do next, on the standard error why it wrote nothing.  Returns the
// exit status: 0, or 1 with nothing written.
int write_starter_study(const std::string& table, const char* program, const char* command);

}  // namespace growth
