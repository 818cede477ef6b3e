# The programs and the project's files the comparisons need: the folder of
# the built programs (TAVO30, RGR) and the project's top folder, given by
# the test driver (ctest).  R CMD check of the package alone has neither:
# those tests are skipped there, and fail when TAVO_REQUIRE_PROGRAMS is set.
bin_dir <- Sys.getenv("TAVO_BIN_DIR")
source_dir <- Sys.getenv("TAVO_SOURCE_DIR")

need_programs <- function() {
  if (nzchar(bin_dir) && file.exists(file.path(bin_dir, "TAVO30")) && nzchar(source_dir)) return(invisible())
  if (nzchar(Sys.getenv("TAVO_REQUIRE_PROGRAMS")))
    stop("TAVO_BIN_DIR and TAVO_SOURCE_DIR must name the built programs and the project's top folder")
  skip("the comparisons with the programs need TAVO_BIN_DIR and TAVO_SOURCE_DIR (ctest sets them)")
}

read_bytes <- function(path) readChar(path, file.size(path), useBytes = TRUE)

# A program run as a process in a fresh folder holding `files` (name =
# path to copy), with `args`, in its subfolder `cwd`: its status, standard
# output and error, every file it left there but its inputs, and its
# tables' folder.
run_program <- function(program, files, args = character(), cwd = ".") {
  top <- tempfile("run-")
  dir <- file.path(top, cwd)
  dir.create(dir, recursive = TRUE, showWarnings = FALSE)
  for (name in names(files)) {
    dir.create(dirname(file.path(top, name)), recursive = TRUE, showWarnings = FALSE)
    file.copy(files[[name]], file.path(top, name))
  }
  out <- file.path(dir, ".stdout")
  err <- file.path(dir, ".stderr")
  old <- setwd(dir)
  on.exit(setwd(old))
  status <- system2(file.path(bin_dir, program), c(args, "--csv", "tables"), stdout = out, stderr = err)
  # Every file it made, in group folders too, but the tables.
  inputs <- sub(paste0("^", cwd, "/"), "", names(files))
  made <- setdiff(list.files(dir, recursive = TRUE), inputs)
  made <- made[!startsWith(made, "tables/")]
  reports <- vapply(made, function(f) read_bytes(file.path(dir, f)), "")
  if (file.size(out) > 0) reports <- c(reports, "standard output" = read_bytes(out))
  list(status = status, stdout = read_bytes(out), stderr = if (file.size(err)) read_bytes(err) else "",
       reports = reports[order(names(reports))], tables = file.path(dir, "tables"), dir = dir, top = top)
}

# A table the program wrote, read as the package gives it: the columns'
# classes taken from the package's data frame, every number read to its
# nearest double (R's own reader can miss that by a unit in the last place).
read_table <- function(path, like) {
  cells <- utils::read.csv(path, colClasses = "character", na.strings = character(), check.names = FALSE,
                           encoding = "UTF-8")
  stopifnot(identical(names(cells), names(like)))
  out <- Map(function(x, model) {
    na <- x == "NA"
    switch(class(model)[1],
           numeric = tavo:::exact_numbers(x),
           integer = { v <- suppressWarnings(as.integer(x)); v[na] <- NA; v },
           logical = { v <- x == "TRUE"; v[na] <- NA; v },
           character = { x[na] <- NA_character_; x })
  }, cells, like)
  as.data.frame(out, check.names = FALSE, stringsAsFactors = FALSE, optional = TRUE)
}

# Every table of a result equal, value for value and bit for bit, to the
# program's CSV table.
expect_tables <- function(result, run, program, where) {
  for (name in names(result)[vapply(result, is.data.frame, logical(1))]) {
    path <- file.path(run$tables, sprintf("%s-%s.csv", tolower(program), name))
    expect_true(file.exists(path), label = paste(where, name))
    back <- read_table(path, result[[name]])
    expect_identical(result[[name]], back, label = paste(where, name))
  }
}

# The warnings of a call, in order, and its value.
with_warnings <- function(expr) {
  warned <- character()
  value <- withCallingHandlers(expr, warning = function(w) {
    warned <<- c(warned, conditionMessage(w))
    invokeRestart("muffleWarning")
  })
  list(value = value, warnings = warned)
}

# Whether every item of `a` is in `b`, in the same order.
is_subsequence <- function(a, b) {
  j <- 0L
  for (x in a) {
    hit <- which(b[seq_along(b) > j] == x)
    if (!length(hit)) return(FALSE)
    j <- j + hit[1]
  }
  TRUE
}
