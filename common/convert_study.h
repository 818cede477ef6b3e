// --write-study: a classic study (fort1 and fort2) turned into a table,
// data.csv, and a study file, study.toml, that say the same study by column
// names, so that archives move to the new form.
//
// The classic files are read as a run reads them, through the same readers
// and with the same warnings and errors; nothing is analysed.  What a
// classic file can say that a study file cannot is refused with a message
// that names it, and then nothing is written: a data set of more than 200
// plants (whose every sub-problem a run declines), a problem file that ends
// before its sub-problems or asks for none, a factor of 0 or less, a knot
// count above 5, boundaries that do not rise, a title that is not UTF-8
// text.
#pragma once

#include <string>
#include <vector>

#include "common/cli.h"
#include "common/dataset.h"
#include "common/study.h"
#include "common/study_file.h"

namespace growth {

// The table's column names made from the data set's 10 names: each name
// as it stands, without its blanks at either end, so that a run of the
// study file shows the names the classic run showed.  Only what a table
// cannot hold plainly is changed: a comma, semicolon, quote, tab or other
// control character, or a byte that is not UTF-8 text, becomes "_"; a blank
// name is "V1".."V10"; a name met before gets "_2", "_3"...
std::vector<std::string> column_names(const DataSet& ds);

// data.csv: a header of the names, then a row for each plant, every value
// in the shortest form that reads back to the same double.  Lines end in LF.
std::string table_text(const DataSet& ds, const std::vector<std::string>& names);

// Writes DIR/data.csv and DIR/study.toml (DIR = options.write_study) from
// the classic files the run would read, as `program` ("TAVO30") reads them:
// `tail` is its reading after RMULT, `keys` which of the analysis keys it
// has.  With --sound-stepwise the study file asks for sound stepwise fits.
// Returns the exit status.  Neither file is ever overwritten.
int write_study(const RunOptions& options, const char* program, ReadTail tail, StudyKeys keys);

}  // namespace growth
