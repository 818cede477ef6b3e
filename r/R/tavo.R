# The study from R arguments: the study file's keys as arguments, checked
# here for their R types (a name must be a string, a scale a number) so that
# a wrong argument is told in R's terms; every check of their values and of
# the data is the library's, with the programs' own messages.

study_error <- function(message, status = 1L, call = NULL) {
  structure(class = c("tavo_study_error", "error", "condition"),
            list(message = message, call = call, status = status))
}

argument_error <- function(fun, what) {
  stop(structure(class = c("tavo_argument_error", "error", "condition"),
                 list(message = paste0(fun, "(): ", what), call = NULL)))
}

# What an R value is, in words, for a message.
kind_of <- function(x) {
  if (is.null(x)) return("NULL")
  if (is.data.frame(x)) return("a data frame")
  if (is.matrix(x)) return("a matrix")
  if (is.factor(x)) return("a factor")
  if (is.list(x)) return("a list")
  type <- switch(typeof(x), double = "number", integer = "integer", character = "text",
                 logical = "logical value", complex = "complex number", typeof(x))
  if (length(x) == 1L) paste("a", type) else paste0(length(x), " ", type, "s")
}

is_text <- function(x, n = 1L) is.character(x) && length(x) %in% n && !anyNA(x)

check_text <- function(fun, key, x, null_ok = TRUE) {
  if (is.null(x) && null_ok) return("")
  if (!is_text(x)) argument_error(fun, sprintf("%s must be one text, not %s", key, kind_of(x)))
  x
}

check_names <- function(fun, key, x, most = 3L, null_ok = FALSE) {
  if (is.null(x) && null_ok) return(character())
  if (is.factor(x)) x <- as.character(x)
  if (!is_text(x, seq_len(most)))
    argument_error(fun, sprintf("%s must name %s of the data's columns (texts), not %s", key,
                                if (most == 1L) "one" else paste("1 to", most), kind_of(x)))
  x
}

check_number <- function(fun, key, x) {
  if (!(is.numeric(x) && length(x) == 1L && !is.na(x)))
    argument_error(fun, sprintf("%s must be one number, not %s", key, kind_of(x)))
  as.double(x)
}

check_whole <- function(fun, key, x, many = FALSE) {
  ok <- is.numeric(x) && !anyNA(x) && all(is.finite(x)) && all(x == round(x)) &&
    (many || length(x) == 1L)
  if (!ok) argument_error(fun, sprintf("%s must be %s, not %s", key,
                                       if (many) "whole numbers" else "one whole number", kind_of(x)))
  as.integer(x)
}

# The knots of a curve: a count of knots to estimate, or a list of knots,
# each a time (a set knot) or "estimate"; in a numeric vector of more than
# one item, NA is a knot to estimate.  The library takes a number for each
# knot, NA for one to estimate.
check_knots <- function(fun, key, x) {
  bad <- function() argument_error(fun, sprintf(paste(
    "%s must be a count of knots to estimate (0 fits stepwise), or a list of knots,",
    "each a time or \"estimate\", not %s"), key, kind_of(x)))
  if (is.numeric(x) && length(x) == 1L && !is.list(x)) {
    if (is.na(x) || x != round(x) || x < 0) bad()
    return(rep(NA_real_, min(x, 1e3)))
  }
  if (is.numeric(x) && length(x) > 1L) return(as.double(x))
  if (is.list(x) || is.character(x)) {
    items <- as.list(x)
    return(vapply(items, function(k) {
      if (is.character(k) && length(k) == 1L && identical(k, "estimate")) return(NA_real_)
      if (is.numeric(k) && length(k) == 1L && !is.na(k)) return(as.double(k))
      bad()
    }, numeric(1)))
  }
  bad()
}

analysis_keys <- c("title", "y", "z", "y_name", "z_name", "y_scale", "z_scale", "time_divisor",
                   "rate_scale", "y_knots", "z_knots", "span", "boundaries")

# One analysis from a list of its keys, with the study file's defaults.
check_analysis <- function(fun, a, where) {
  unknown <- setdiff(names(a), analysis_keys)
  if (length(unknown) || is.null(names(a)) || any(names(a) == ""))
    argument_error(fun, sprintf("%s: %s; the keys of an analysis are %s", where,
                                if (length(unknown)) sprintf("no key %s", dQuote(unknown[1], FALSE))
                                else "every item must be named",
                                paste(analysis_keys, collapse = ", ")))
  key <- function(k) paste0(where, k)
  or <- function(x, default) if (is.null(x)) default else x
  list(title = check_text(fun, key("title"), a$title),
       y = check_names(fun, key("y"), a$y),
       z = check_names(fun, key("z"), a$z),
       y_name = check_text(fun, key("y_name"), a$y_name),
       z_name = check_text(fun, key("z_name"), a$z_name),
       y_scale = check_number(fun, key("y_scale"), or(a$y_scale, 1)),
       z_scale = check_number(fun, key("z_scale"), or(a$z_scale, 1)),
       time_divisor = check_number(fun, key("time_divisor"), or(a$time_divisor, 1)),
       rate_scale = check_number(fun, key("rate_scale"), or(a$rate_scale, 1)),
       y_knots = check_knots(fun, key("y_knots"), or(a$y_knots, 0)),
       z_knots = check_knots(fun, key("z_knots"), or(a$z_knots, 0)),
       span = check_whole(fun, key("span"), or(a$span, 2)),
       boundaries = check_whole(fun, key("boundaries"), or(a$boundaries, integer()), many = TRUE))
}

# A data frame's columns as the library takes them: numbers as doubles (NA
# a missing value), every other column as texts (NA as the first of the
# missing cells, so that it is missing too), dates as ISO 8601 texts.
table_columns <- function(fun, data, missing) {
  na_text <- if (length(missing)) missing[1] else "NA"
  lapply(names(data), function(name) {
    x <- data[[name]]
    if (inherits(x, "Date")) x <- format(x, "%Y-%m-%d")
    if (is.numeric(x) && !is.object(x)) return(as.double(x))
    if (is.factor(x)) x <- as.character(x)
    if (is.logical(x) && all(is.na(x))) return(rep(NA_real_, length(x)))
    if (!is.atomic(x) || is.object(x) || is.complex(x)) {
      # A column of another kind is given as empty cells: one the study
      # uses is then told of as it would be in a table.
      return(rep("", NROW(data)))
    }
    x <- as.character(x)
    x[is.na(x)] <- na_text
    enc2utf8(x)
  })
}

check_data <- function(fun, data, used) {
  if (!is.data.frame(data)) argument_error(fun, sprintf("data must be a data frame, not %s", kind_of(data)))
  if (anyDuplicated(names(data)))
    argument_error(fun, sprintf("data has two columns named %s: give every column a name of its own",
                                dQuote(names(data)[anyDuplicated(names(data))], FALSE)))
  for (name in intersect(used, names(data))) {
    x <- data[[name]]
    ok <- (is.numeric(x) && !is.object(x)) || is.character(x) || is.factor(x) || inherits(x, "Date") ||
      (is.logical(x) && all(is.na(x)))
    if (!ok)
      argument_error(fun, sprintf("column %s of data is %s (%s): give numbers, texts or dates",
                                  dQuote(name, FALSE), kind_of(x[0]), paste(class(x), collapse = "/")))
  }
}

# The study's value: the keys that apply to the whole study, and the
# analyses, those given one by one in `analysis` or the one made from the
# analysis keys among the arguments (`one`).
make_study <- function(fun, data, args, one, analyses) {
  if (!is.null(analyses)) {
    if (!is.list(analyses) || is.data.frame(analyses) || !length(analyses))
      argument_error(fun, sprintf("analysis must be a list of analyses, each a list of its keys, not %s",
                                  kind_of(analyses)))
    # One analysis given as a list of its keys.
    if (!is.null(names(analyses)) && all(names(analyses) %in% analysis_keys)) analyses <- list(analyses)
    studies <- Map(function(a, i) {
      if (!is.list(a)) argument_error(fun, sprintf("analysis[[%d]] must be a list of its keys, not %s", i, kind_of(a)))
      check_analysis(fun, a, sprintf("analysis[[%d]]$", i))
    }, analyses, seq_along(analyses))
  } else {
    if (is.null(one$y) || is.null(one$z))
      argument_error(fun, sprintf("%s: name the columns of Y and Z (y = \"...\", z = \"...\"), or give `analysis`",
                                  if (is.null(one$y)) "y is missing" else "z is missing"))
    studies <- list(check_analysis(fun, one[!vapply(one, is.null, logical(1))], ""))
  }
  names(studies) <- NULL
  missing <- args$missing
  if (!(is.character(missing) && !anyNA(missing)))
    argument_error(fun, sprintf("missing must be texts (the cells that are missing values), not %s", kind_of(missing)))
  units <- args$units
  if (is.null(units)) units <- character()
  if (is.list(units)) units <- unlist(units)
  if (length(units) && (!is.character(units) || is.null(names(units)) || any(names(units) == "") || anyNA(units)))
    argument_error(fun, sprintf("units must be texts named by their columns, as c(DAYS = \"d\"), not %s",
                                kind_of(units)))
  time_origin <- args$time_origin
  if (inherits(time_origin, "Date")) time_origin <- format(time_origin, "%Y-%m-%d")
  if (!is.null(time_origin)) check_text(fun, "time_origin", time_origin)
  study <- list(title = check_text(fun, "title", args$title),
                data_title = check_text(fun, "data_title", args$data_title),
                time = check_names(fun, "time", args$time, most = 1L),
                plant = check_text(fun, "plant", args$plant),
                by = check_names(fun, "by", args$by, most = 1e3L, null_ok = TRUE),
                missing = missing, time_origin = time_origin, units = units,
                stepwise = check_text(fun, "stepwise", args$stepwise), analyses = studies)
  used <- c(study$time, study$plant, study$by, unlist(lapply(studies, `[`, c("y", "z"))))
  check_data(fun, data, used)
  study
}

check_flag <- function(fun, key, x) {
  if (!(is.logical(x) && length(x) == 1L && !is.na(x)))
    argument_error(fun, sprintf("%s must be TRUE or FALSE, not %s", key, kind_of(x)))
  x
}

# The result of a run as the package gives it, or the run's error as an R
# error; the run's warnings as R warnings, in order, before either.
finish <- function(value, program, cls) {
  for (w in value$warnings)
    warning(structure(class = c("tavo_warning", "warning", "condition"), list(message = w, call = NULL)))
  if (!is.null(value$error)) stop(study_error(value$error, value$status))
  structure(c(value$tables, list(reports = value$reports, warnings = value$warnings)),
            class = cls, program = program)
}

# A run of `program` on a data frame.  `one` is the analysis given by the
# arguments; `given` the names of the arguments of the call, none of which
# may be an analysis key when `analysis` is given.
run_columns <- function(fun, program, data, args, one, given, label) {
  if (!is.null(args$analysis)) {
    keys <- intersect(given, setdiff(c(names(one), "analysis_title"), "title"))
    if (length(keys))
      argument_error(fun, sprintf("give the analyses either in `analysis` or as arguments, not both (%s)", keys[1]))
    one <- list()
  }
  study <- make_study(fun, data, args, one, args$analysis)
  strict <- check_flag(fun, "strict", args$strict)
  reports <- check_flag(fun, "reports", args$reports)
  columns <- table_columns(fun, data, study$missing)
  names(columns) <- names(data)
  value <- .Call(C_tavo_run_columns, program, columns, label, study, reports, strict)
  finish(value, program, tolower(program))
}

data_label <- function(expr) {
  # A name or a short call as the user wrote it; a value (a data frame
  # given through do.call) is not deparsed, which would cost more than the
  # run.
  if (!is.name(expr) && !is.call(expr)) return("data")
  text <- paste(deparse(expr, width.cutoff = 60L, nlines = 2L), collapse = " ")
  if (nchar(text) > 40L) "data" else text
}

no_extra <- function(fun, extra) {
  if (length(extra)) {
    name <- names(extra)[1]
    if (is.null(name) || name == "")
      argument_error(fun, sprintf("an argument without a name: the arguments are the study file's keys (see ?%s)", fun))
    keys <- setdiff(names(formals(get(fun))), "...")
    near <- keys[which.min(utils::adist(name, keys))]
    argument_error(fun, sprintf("no argument %s (did you mean %s?): the arguments are the study file's keys (see ?%s)",
                                dQuote(name, FALSE), dQuote(near, FALSE), fun))
  }
}

# What tavo30() and rgr() share: their arguments, taken from the frame of
# the call (`frame`), made into the study's keys and its one analysis
# (`keys`: the program's own analysis keys), and run.
front_end <- function(fun, program, frame, extra, matched, label, keys) {
  no_extra(fun, extra)
  if (eval(quote(base::missing(data)), frame)) argument_error(fun, "data is missing: give a data frame of the plants")
  if (eval(quote(base::missing(time)), frame)) argument_error(fun, "time is missing: name the data's time column")
  v <- mget(c("data", "analysis_title", "y", "z", "y_name", "z_name", "y_scale", "z_scale", "time_divisor",
              "rate_scale", keys, "time", "title", "data_title", "plant", "by", "missing", "time_origin", "units",
              "stepwise", "strict", "reports", "analysis"), envir = frame)
  one <- c(list(title = v$analysis_title),
           v[c("y", "z", "y_name", "z_name", "y_scale", "z_scale", "time_divisor", "rate_scale", keys)])
  args <- v[c("time", "title", "data_title", "plant", "by", "missing", "time_origin", "units", "stepwise",
              "strict", "reports", "analysis")]
  run_columns(fun, program, v$data, args, one, names(matched)[-1], label)
}

tavo30 <- function(data, time, y = NULL, z = NULL, ..., y_name = NULL, z_name = NULL,
                   y_scale = 1, z_scale = 1, time_divisor = 1, rate_scale = 1,
                   y_knots = 0, z_knots = 0, analysis_title = NULL, analysis = NULL,
                   title = NULL, data_title = NULL, plant = NULL, by = NULL,
                   missing = c("", "NA"), time_origin = NULL, units = NULL,
                   stepwise = "classic", strict = FALSE, reports = TRUE) {
  front_end("tavo30", "TAVO30", environment(), list(...), match.call(), data_label(substitute(data)),
            c("y_knots", "z_knots"))
}

rgr <- function(data, time, y = NULL, z = NULL, ..., y_name = NULL, z_name = NULL,
                y_scale = 1, z_scale = 1, time_divisor = 1, rate_scale = 1,
                span = 2, boundaries = integer(), analysis_title = NULL, analysis = NULL,
                title = NULL, data_title = NULL, plant = NULL, by = NULL,
                missing = c("", "NA"), time_origin = NULL, units = NULL,
                strict = FALSE, reports = TRUE) {
  stepwise <- "classic"  # RGR fits no stepwise polynomial
  front_end("rgr", "RGR", environment(), list(...), match.call(), data_label(substitute(data)),
            c("span", "boundaries"))
}

`%||%` <- function(a, b) if (is.null(a)) b else a

run_study <- function(file, program = "TAVO30", strict = FALSE, reports = TRUE) {
  if (!is_text(file)) argument_error("run_study", sprintf("file must be one text (a path), not %s", kind_of(file)))
  if (!is_text(program) || !toupper(program) %in% c("TAVO30", "RGR"))
    argument_error("run_study", sprintf("program must be \"TAVO30\" or \"RGR\", not %s",
                                        if (is_text(program)) dQuote(program, FALSE) else kind_of(program)))
  program <- toupper(program)
  strict <- check_flag("run_study", "strict", strict)
  reports <- check_flag("run_study", "reports", reports)
  value <- .Call(C_tavo_run_study_file, path.expand(file), program, reports, strict)
  finish(value, program, tolower(program))
}

# A classic study, the texts of its data set and problem file: what the
# tests compare with the programs run on the same files.
run_classic <- function(program, data_set, problem, strict = FALSE, reports = TRUE) {
  program <- toupper(program)
  value <- .Call(C_tavo_run_classic, program, data_set, problem, reports, strict)
  finish(value, program, tolower(program))
}

# The nearest doubles of texts of numbers (see tavo_exact_numbers).
exact_numbers <- function(texts) .Call(C_tavo_exact_numbers, as.character(texts))
