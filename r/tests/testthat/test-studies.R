# Studies by column names: the examples' study files, and generated studies
# written as a table and a study file, run by the programs as processes and
# in the session, from the study file (run_study) and from a data frame
# with the study file's keys as arguments (tavo30(), rgr()).

# The program run on a study file with its table beside it.
run_study_program <- function(program, study_text, data_csv) {
  study <- tempfile(fileext = ".toml")
  writeLines(study_text, study, sep = "")
  run <- run_program(program, c("run/study.toml" = study, "data.csv" = data_csv), cwd = "run")
  unlink(study)
  run$study <- file.path(run$dir, "study.toml")
  run
}

in_folder <- function(dir, expr) {
  old <- setwd(dir)
  on.exit(setwd(old))
  expr
}

# A call's result, or its error, with its warnings.
outcome <- function(expr) {
  tryCatch(with_warnings(expr), tavo_study_error = function(e) e)
}

# A run in the session against the program's.  An error of a study given
# by arguments names the key alone, where the program names the study
# file's line and column too.
#
# With groups (`groups`: the folders of the groups), the package keeps what
# each group's run writes to the standard output under the group's folder.
expect_same_run <- function(got, run, program, where, from_file = TRUE, groups = character()) {
  stderr_lines <- strsplit(run$stderr, "\n", fixed = TRUE)[[1]]
  if (inherits(got, "tavo_study_error")) {
    expect_identical(got$status, as.integer(run$status), label = where)
    report <- run$stderr
    if (!from_file) report <- gsub("study file study\\.toml, line [0-9]+, column [0-9]+, ", "", report)
    expect_true(endsWith(report, paste0(conditionMessage(got), "\n")), label = where)
    return(invisible(FALSE))
  }
  expect_identical(run$status, 0L, label = where)
  expect_identical(got$warnings, got$value$warnings, label = where)
  # Each warning a line of the program's error stream, in order.  With
  # groups the program runs them as studies of their own, each line after
  # its group's name, in the order they end: the same lines, each after its
  # group's name too, in any order.
  if (length(groups)) {
    prefix <- paste0("^(", paste(gsub("([.=])", "\\\\\\1", groups), collapse = "|"), "): ")
    grouped <- grep(prefix, stderr_lines, value = TRUE)
    grouped <- grouped[!grepl("^(finished with warnings|ok$)", sub(prefix, "", grouped))]
    expect_identical(sort(got$value$warnings), sort(grouped), label = where)
  } else {
    expect_true(is_subsequence(got$value$warnings, stderr_lines), label = where)
    expect_identical(length(got$value$warnings), sum(grepl("warning|math error|not fitted", stderr_lines)),
                     label = where)
  }
  reports <- got$value$reports
  expected <- run$reports
  if (length(groups)) {
    # The program's standard output holds each group's lines after the
    # group's name, without their carriage control, as the groups end.
    shown <- strsplit(if (is.na(expected["standard output"])) "" else expected[["standard output"]], "\n")[[1]]
    for (g in groups) {
      key <- paste0(g, "/standard output")
      own <- if (is.na(reports[key])) character() else trimws(strsplit(reports[[key]], "\n")[[1]])
      own <- own[own != ""]
      theirs <- trimws(substring(shown[startsWith(shown, paste0(g, ": "))], nchar(g) + 3L))
      expect_identical(own, theirs[theirs != ""], label = paste(where, key))
    }
    reports <- reports[!endsWith(names(reports), "/standard output")]
    expected <- expected[names(expected) != "standard output"]
  }
  expect_identical(reports, expected, label = where)
  expect_tables(got$value, run, program, where)
  invisible(TRUE)
}

test_that("the examples' study files and data frames give the programs' tables and reports", {
  need_programs()
  ran <- 0
  for (dir in list.dirs(file.path(source_dir, "examples"), recursive = FALSE)) {
    for (program in c("TAVO30", "RGR")) {
      study <- file.path(dir, tolower(program), "study.toml")
      if (!file.exists(study)) next
      where <- paste(basename(dir), program)
      run <- run_study_program(program, read_bytes(study), file.path(dir, "data.csv"))
      from_file <- in_folder(run$dir, outcome(run_study("study.toml", program)))
      expect_true(expect_same_run(from_file, run, program, paste(where, "run_study")))
      # The same study from a data frame and the keys as arguments.
      data <- utils::read.csv(file.path(dir, "data.csv"), check.names = FALSE)
      args <- study_arguments(read_study_keys(study), program)
      fun <- if (program == "TAVO30") tavo30 else rgr
      from_frame <- outcome(do.call(fun, c(list(data), args)))
      expect_true(expect_same_run(from_frame, run, program, paste(where, "data frame"), from_file = FALSE))
      ran <- ran + 1
    }
  }
  expect_identical(ran, 6)
})

# A generated study: harvests, plants and measured columns drawn at random,
# and the keys of one to three analyses.
generated_study <- function(program) {
  harvests <- sample(3:8, 1)
  times <- cumsum(sample(c(1, 2, 3.5, 7), harvests, replace = TRUE))
  plants <- sample(1:5, harvests, replace = TRUE)
  day <- rep(times, plants)
  n <- length(day)
  data <- data.frame(id = paste0("p", seq_len(n)), DAY = day, PLOT = sample(c("north", "south"), n, replace = TRUE))
  for (col in c("A", "B", "C")) data[[col]] <- exp(rnorm(1, 0, 2) + rnorm(1, 0.1, 0.05) * day + rnorm(n, 0, 0.2))
  data <- data[sample(n), c(sample(c("id", "DAY", "PLOT", "A", "B", "C")))]
  cols <- c("A", "B", "C")
  analyses <- lapply(seq_len(sample(1:3, 1)), function(i) {
    a <- list(title = sprintf("ANALYSIS %d, \"%s\"", i, paste(sample(LETTERS, 5), collapse = "")),
              y = sample(cols, sample(1:2, 1)), z = sample(cols, 1),
              y_scale = sample(c(1, 0.001, 2.5), 1), z_scale = sample(c(1, 1e-4), 1),
              time_divisor = sample(c(1, 7), 1), rate_scale = sample(c(1, 7), 1))
    if (program == "TAVO30") {
      knots <- function() {
        switch(sample(1:3, 1), sample(0:2, 1), list(round(stats::median(times), 1)),
               list(round(stats::quantile(times, 0.3), 1), "estimate"))
      }
      a$y_knots <- knots()
      a$z_knots <- knots()
    } else {
      a$span <- sample(2:3, 1)
      a$boundaries <- as.list(if (harvests >= 6 && runif(1) < 0.4) as.integer(sample(3:(harvests - 2), 1)) else integer())
    }
    a
  })
  keys <- list(title = "GENERATED STUDY", data = "../data.csv", data_title = "GENERATED PLANTS",
               time = "DAY", plant = "id", analyses = analyses)
  # Some studies run once for each plot.
  if (runif(1) < 0.3) keys$by <- "PLOT"
  list(data = data, keys = keys)
}

test_that("generated studies give the programs' tables and reports, or their errors", {
  need_programs()
  set.seed(20261226)
  fitted <- 0
  on.exit(unlink(list.files(tempdir(), "^run-", full.names = TRUE), recursive = TRUE))
  for (i in seq_len(150)) {
    for (program in c("TAVO30", "RGR")) {
      g <- generated_study(program)
      csv <- tempfile(fileext = ".csv")
      utils::write.csv(format(g$data, digits = 17), csv, row.names = FALSE, quote = FALSE)
      run <- run_study_program(program, study_text(g$keys), csv)
      fun <- if (program == "TAVO30") tavo30 else rgr
      where <- sprintf("generated study %d %s", i, program)
      got <- outcome(do.call(fun, c(list(g$data), study_arguments(g$keys, program))))
      groups <- if (is.null(g$keys$by)) character() else paste0("PLOT=", unique(g$data$PLOT))
      fitted <- fitted + expect_same_run(got, run, program, where, from_file = FALSE, groups = groups)
      expect_same_run(in_folder(run$dir, outcome(run_study("study.toml", program))), run, program,
                      paste(where, "run_study"), groups = groups)
      unlink(c(csv, run$top), recursive = TRUE)
    }
  }
  # Most of them ran to the end.
  expect_gt(fitted, 200)
})
