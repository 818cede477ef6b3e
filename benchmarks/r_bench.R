# What a study costs from R: in the session with the tavo package, and the
# program started as a process.
#
#   Rscript benchmarks/r_bench.R [RUNS]        (default 300 runs of each)
#
# The studies are the three examples' TAVO30 and RGR studies (examples/*:
# the sunflower one has 40 plants in 8 harvests and three analyses), each
# given as its table and study file.  Measured, each as the median of RUNS
# runs, in milliseconds:
#
#   tavo30()/rgr()      the study from its data frame and its keys as
#                       arguments, with every table made into a data frame
#                       and the reports' texts kept ("reports = FALSE": the
#                       tables alone);
#   run_study()         the study file with its table, read from the files;
#   as a process        the program run on the same study file and table in
#                       a folder of its own, writing its reports and tables,
#                       started by system2() as an R script would start it.
#
# Needs the tavo package (scripts/r-install.sh build/r-library, then
# R_LIBS=build/r-library) and the built programs (BIN_DIR, default
# build/bin).  Run from the project's top folder.
library(tavo)

runs <- as.integer(commandArgs(trailingOnly = TRUE)[1])
if (is.na(runs)) runs <- 300L
bin <- Sys.getenv("BIN_DIR", "build/bin")
source("r/tests/testthat/helper-studies.R")

median_ms <- function(f) {
  for (i in 1:10) f()
  t <- vapply(seq_len(runs), function(i) {
    start <- proc.time()[["elapsed"]]
    f()
    proc.time()[["elapsed"]] - start
  }, numeric(1))
  stats::median(t) * 1000
}

# A finer clock for the calls in the session: the time of many calls, per call.
per_call_ms <- function(f) {
  for (i in 1:10) f()
  n <- 0L
  start <- proc.time()[["elapsed"]]
  times <- numeric()
  for (round in seq_len(max(5L, runs %/% 20L))) {
    t0 <- proc.time()[["elapsed"]]
    for (i in 1:20) f()
    times <- c(times, (proc.time()[["elapsed"]] - t0) / 20)
  }
  stats::median(times) * 1000
}

rows <- list()
for (example in c("sunflower", "radish", "maize")) {
  for (program in c("TAVO30", "RGR")) {
    study <- file.path("examples", example, tolower(program), "study.toml")
    data <- utils::read.csv(file.path("examples", example, "data.csv"), check.names = FALSE)
    args <- study_arguments(read_study_keys(study), program)
    fun <- if (program == "TAVO30") tavo30 else rgr
    call <- function(reports) function() suppressWarnings(do.call(fun, c(list(data), args, list(reports = reports))))
    dir <- tempfile("bench-")
    dir.create(file.path(dir, "run"), recursive = TRUE)
    file.copy(study, file.path(dir, "run", "study.toml"))
    file.copy(file.path("examples", example, "data.csv"), file.path(dir, "data.csv"))
    exe <- normalizePath(file.path(bin, program))
    process <- function() {
      old <- setwd(file.path(dir, "run"))
      on.exit(setwd(old))
      system2(exe, c("--csv", "tables"), stdout = FALSE, stderr = FALSE)
    }
    rows[[length(rows) + 1]] <- data.frame(
      study = example, program = program,
      in_session = per_call_ms(call(TRUE)), tables_only = per_call_ms(call(FALSE)),
      run_study = per_call_ms(function() suppressWarnings(run_study(file.path(dir, "run", "study.toml"), program))),
      process = median_ms(process))
    unlink(dir, recursive = TRUE)
  }
}
result <- do.call(rbind, rows)
result$process_over_session <- result$process / result$in_session
cat(sprintf("median milliseconds per study (%d runs)\n", runs))
print(format(result, digits = 3), row.names = FALSE)
