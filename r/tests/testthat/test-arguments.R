# Wrong arguments and bad data: each stops with its message (an argument of
# the wrong R type in the package's words, every fault of the study in the
# program's), and a run's warnings are R warnings.
test_that("bad arguments and data give their errors", {
  listed <- plants
  listed$LEAFWT <- as.list(listed$LEAFWT)
  texts <- plants
  texts$LEAFWT <- as.character(texts$LEAFWT)
  texts$LEAFWT[4] <- "n/a"
  cases <- list(
    list(quote(tavo30(plants, time = "DAYS", y = "LEAFWX", z = "LEAFAREA")), "tavo_study_error",
         paste("TAVO30: key y of [[analysis]] 1: no column \"LEAFWX\" in data set plants; its columns are:",
               "LEAFWT, id, DAYS, STEMWT, LEAFAREA, NOTE")),
    list(quote(tavo30(plants, time = "DAY", y = "LEAFWT", z = "LEAFAREA")), "tavo_study_error",
         "TAVO30: key time: no column \"DAY\" in data set plants; its columns are: DAYS, id, LEAFWT, STEMWT, LEAFAREA, NOTE"),
    list(quote(rgr(plants, time = "DAYS", y = c("LEAFWT", "STEMWT", "LEAFAREA", "id"), z = "LEAFAREA")),
         "tavo_argument_error", "rgr(): y must name 1 to 3 of the data's columns (texts), not 4 texts"),
    list(quote(tavo30(plants, time = "DAYS", y = 3, z = "LEAFAREA")), "tavo_argument_error",
         "tavo30(): y must name 1 to 3 of the data's columns (texts), not a number"),
    list(quote(tavo30(plants, time = "DAYS", y = "LEAFWT")), "tavo_argument_error",
         "tavo30(): z is missing: name the columns of Y and Z (y = \"...\", z = \"...\"), or give `analysis`"),
    list(quote(tavo30(plants, y = "LEAFWT", z = "LEAFAREA")), "tavo_argument_error",
         "tavo30(): time is missing: name the data's time column"),
    list(quote(tavo30(as.matrix(plants), time = "DAYS", y = "LEAFWT", z = "LEAFAREA")), "tavo_argument_error",
         "tavo30(): data must be a data frame, not a matrix"),
    list(quote(tavo30(plants, time = "DAYS", y = "LEAFWT", z = "LEAFAREA", knots = 2)), "tavo_argument_error",
         "tavo30(): no argument \"knots\" (did you mean \"y_knots\"?): the arguments are the study file's keys (see ?tavo30)"),
    list(quote(tavo30(plants, time = "DAYS", y = "LEAFWT", z = "LEAFAREA", y_scale = "1")), "tavo_argument_error",
         "tavo30(): y_scale must be one number, not a text"),
    list(quote(tavo30(plants, time = "DAYS", y = "LEAFWT", z = "LEAFAREA", y_knots = 1.5)), "tavo_argument_error",
         paste("tavo30(): y_knots must be a count of knots to estimate (0 fits stepwise), or a list of knots,",
               "each a time or \"estimate\", not a number")),
    list(quote(tavo30(plants, time = "DAYS", y = "LEAFWT", z = "LEAFAREA", strict = NA)), "tavo_argument_error",
         "tavo30(): strict must be TRUE or FALSE, not a logical value"),
    list(quote(tavo30(plants, time = "DAYS", y = "LEAFWT", analysis = list(list(y = "LEAFWT", z = "LEAFAREA")))),
         "tavo_argument_error", "tavo30(): give the analyses either in `analysis` or as arguments, not both (y)"),
    list(quote(rgr(plants, time = "DAYS", analysis = list(list(y = "LEAFWT", z = "LEAFAREA", spam = 2)))),
         "tavo_argument_error",
         paste("rgr(): analysis[[1]]$: no key \"spam\"; the keys of an analysis are title, y, z, y_name, z_name,",
               "y_scale, z_scale, time_divisor, rate_scale, y_knots, z_knots, span, boundaries")),
    list(quote(tavo30(listed, time = "DAYS", y = "LEAFWT", z = "LEAFAREA")), "tavo_argument_error",
         "tavo30(): column \"LEAFWT\" of data is a list (list): give numbers, texts or dates"),
    list(quote(tavo30(texts, time = "DAYS", y = "LEAFWT", z = "LEAFAREA")), "tavo_study_error",
         paste("TAVO30: data set texts, line 4, column LEAFWT: found \"n/a\", which is not a number or a missing",
               "value (\"\", \"NA\"): write it as a number, or list it in the study file's missing")),
    list(quote(rgr(plants, time = "DAYS", y = "LEAFWT", z = "LEAFAREA", span = 1)), "tavo_study_error", NA),
    list(quote(tavo30(time = "DAYS", y = "LEAFWT", z = "LEAFAREA")), "tavo_argument_error",
         "tavo30(): data is missing: give a data frame of the plants"),
    list(quote(rgr(plants, time = "DAYS", y = "LEAFWT", z = "LEAFAREA", spn = 3)), "tavo_argument_error",
         "rgr(): no argument \"spn\" (did you mean \"span\"?): the arguments are the study file's keys (see ?rgr)"),
    list(quote(run_study(3)), "tavo_argument_error", "run_study(): file must be one text (a path), not a number"),
    list(quote(run_study("study.toml", program = "RGX")), "tavo_argument_error",
         "run_study(): program must be \"TAVO30\" or \"RGR\", not \"RGX\""),
    list(quote(run_study(file.path(tempdir(), "no-such-folder", "study.toml"))), "tavo_study_error", NA))
  for (case in cases) {
    e <- tryCatch(eval(case[[1]]), error = function(e) e)
    where <- deparse(case[[1]], width.cutoff = 200L)[1]
    expect_s3_class(e, case[[2]])
    if (!is.na(case[[3]])) expect_identical(conditionMessage(e), case[[3]], label = where)
    if (inherits(e, "tavo_study_error")) {
      expect_identical(e$status, 1L, label = where)
      expect_match(conditionMessage(e), "^(TAVO30|RGR): ", label = where)
    }
  }
})

test_that("a plant with no time is left out with a warning, and --strict makes warnings an error", {
  d <- plants
  d$DAYS[3] <- NA
  warned <- character()
  r <- withCallingHandlers(tavo30(d, time = "DAYS", y = "LEAFWT", z = "LEAFAREA"),
                           tavo_warning = function(w) {
                             warned <<- c(warned, conditionMessage(w))
                             invokeRestart("muffleWarning")
                           })
  expect_identical(warned, r$warnings)
  expect_identical(warned[1], paste("TAVO30: warning: data set d: 1 plant with no time (DAYS) is left out of",
                                    "every analysis: line 3 (row 3)"))
  # The same as the study of the other plants.
  rest <- suppressWarnings(tavo30(d[-3, ], time = "DAYS", y = "LEAFWT", z = "LEAFAREA", data_title = "d"))
  expect_identical(r$reports, rest$reports)
  e <- tryCatch(suppressWarnings(tavo30(d, time = "DAYS", y = "LEAFWT", z = "LEAFAREA", strict = TRUE)),
                error = function(e) e)
  expect_s3_class(e, "tavo_study_error")
  expect_identical(e$status, 3L)
})

test_that("the tables have the classes of their columns' kinds, and no reports when not asked for", {
  r <- tavo30(plants, time = "DAYS", y = "LEAFWT", z = "LEAFAREA", y_knots = 1, reports = FALSE)
  expect_identical(names(r), c("results", "fits", "terms", "curves", "reports", "warnings"))
  expect_length(r$reports, 0)
  expect_type(r$fits$fitted, "logical")
  expect_type(r$fits$n, "integer")
  expect_type(r$results$estimate, "double")
  expect_type(r$fits$variable, "character")
  expect_true(all(vapply(r[1:4], is.data.frame, logical(1))))
  full <- tavo30(plants, time = "DAYS", y = "LEAFWT", z = "LEAFAREA", y_knots = 1)
  expect_identical(full[1:4], r[1:4])
  expect_setequal(names(full$reports), c("SUMMARY", "OUT", "fort4"))
})

test_that("print, summary and plot", {
  r <- tavo30(plants, time = "DAYS", y = c("LEAFWT", "STEMWT"), y_name = "SHOOTWT", z = "LEAFAREA", y_knots = 1)
  expect_output(print(r), "^TAVO30: 1 sub-problem, 4 analyses; tables: results \\(")
  s <- summary(r)
  expect_identical(s$analyses$variable, r$fits$variable)
  expect_output(print(s), "SHOOTWT")
  g <- rgr(plants, time = "DAYS", y = "LEAFWT", z = "LEAFAREA", span = 3)
  expect_output(print(g), "^RGR: 1 sub-problem")
  png <- tempfile(fileext = ".png")
  grDevices::png(png, width = 900, height = 600)
  plot(r)
  plot(g)
  grDevices::dev.off()
  expect_gt(file.size(png), 10000)
  expect_error(plot(r, subproblem = 2), "no sub-problem 2")
})

test_that("a thousand calls run in flat memory", {
  rss <- function() {
    gc()
    status <- readLines("/proc/self/status")
    as.numeric(sub("[^0-9]*([0-9]+).*", "\\1", grep("^VmRSS:", status, value = TRUE))) / 1024
  }
  skip_if_not(file.exists("/proc/self/status"), "no /proc/self/status to read the memory from")
  run <- function() invisible(tavo30(plants, time = "DAYS", y = "LEAFWT", z = "LEAFAREA", y_knots = 1))
  # R's heap grows over the first calls to a size it keeps, and may grow
  # again once when its collector's thresholds move: of two rounds of a
  # thousand calls, one at least must leave the process as it was.  A leak
  # of the run's tables or reports (some 60 kB a call) would grow it by
  # tens of megabytes in each.
  for (i in 1:500) run()
  sizes <- rss()
  for (round in 1:2) {
    for (i in 1:1000) run()
    sizes <- c(sizes, rss())
  }
  expect_lt(min(diff(sizes)), 4)
})
