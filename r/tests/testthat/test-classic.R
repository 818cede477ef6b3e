# Every classic study of the project's fixtures and examples, run in the
# session and by the program as a process: the same tables value for value,
# the same reports and plot files byte for byte, the same warnings, or the
# same error report.
classic_cases <- function() {
  cases <- list()
  for (program in c("tavo30", "rgr")) {
    for (dir in list.dirs(file.path(source_dir, "tests", "fixtures", program), recursive = FALSE))
      if (file.exists(file.path(dir, "fort1")) && file.exists(file.path(dir, "fort2")))
        cases[[length(cases) + 1]] <- list(program = toupper(program), fort1 = file.path(dir, "fort1"),
                                           fort2 = file.path(dir, "fort2"), name = paste(program, basename(dir)))
    for (dir in list.dirs(file.path(source_dir, "examples"), recursive = FALSE))
      if (file.exists(file.path(dir, "fort1")) && file.exists(file.path(dir, program, "fort2")))
        cases[[length(cases) + 1]] <- list(program = toupper(program), fort1 = file.path(dir, "fort1"),
                                           fort2 = file.path(dir, program, "fort2"),
                                           name = paste(program, "example", basename(dir)))
  }
  cases
}

test_that("classic studies give the programs' tables, reports, warnings and errors", {
  need_programs()
  cases <- classic_cases()
  expect_gt(length(cases), 40)
  failed <- 0
  for (case in cases) {
    run <- run_program(case$program, c(fort1 = case$fort1, fort2 = case$fort2))
    stderr_lines <- strsplit(run$stderr, "\n", fixed = TRUE)[[1]]
    got <- tryCatch(with_warnings(tavo:::run_classic(case$program, read_bytes(case$fort1), read_bytes(case$fort2))),
                    tavo_study_error = function(e) e)
    if (inherits(got, "tavo_study_error")) {
      failed <- failed + 1
      expect_identical(got$status, as.integer(run$status), label = case$name)
      # The error report is the program's last lines on its error stream.
      expect_true(endsWith(run$stderr, paste0(conditionMessage(got), "\n")), label = case$name)
      next
    }
    expect_identical(run$status, 0L, label = case$name)
    result <- got$value
    expect_s3_class(result, tolower(case$program))
    expect_identical(got$warnings, result$warnings, label = case$name)
    # Each warning a line of the program's error stream, in the same order.
    expect_true(is_subsequence(result$warnings, stderr_lines), label = case$name)
    expect_identical(result$reports, run$reports, label = case$name)
    expect_tables(result, run, case$program, case$name)
  }
  # Both kinds of case are among them.
  expect_gt(failed, 10)
  expect_lt(failed, length(cases) - 20)
})
