# Study files as R arguments, and back: the few forms the examples' and the
# generated study files use (keys with a text, a number or a list of them;
# [[analysis]] tables; [units]).
read_study_keys <- function(path) {
  value <- function(text) {
    items <- regmatches(text, gregexpr('"([^"\\\\]|\\\\.)*"|[-+]?[0-9][-+0-9.eE]*', text))[[1]]
    parsed <- lapply(items, function(i) if (startsWith(i, '"')) gsub('\\\\"', '"', substr(i, 2, nchar(i) - 1))
                                        else as.numeric(i))
    if (startsWith(text, "[")) parsed else parsed[[1]]
  }
  study <- list(analyses = list())
  units <- NULL
  section <- "top"
  for (line in readLines(path, encoding = "UTF-8")) {
    line <- trimws(line)
    if (line == "" || startsWith(line, "#")) next
    if (line == "[[analysis]]") { section <- "analysis"; study$analyses[[length(study$analyses) + 1]] <- list(); next }
    if (line == "[units]") { section <- "units"; next }
    key <- trimws(sub("=.*", "", line))
    v <- value(trimws(sub("^[^=]*=", "", line)))
    if (section == "top") study[[key]] <- v
    else if (section == "units") units[[key]] <- v
    else study$analyses[[length(study$analyses)]][[key]] <- v
  }
  if (!is.null(units)) study$units <- unlist(units)
  study
}

# The arguments of tavo30() or rgr() for a study file's keys: lists of one
# text become texts, counts of knots stay numbers, lists of knots lists.
study_arguments <- function(keys, program) {
  texts <- function(x) if (is.list(x)) unlist(x) else x
  analyses <- lapply(keys$analyses, function(a) {
    for (k in intersect(names(a), c("y", "z"))) a[[k]] <- texts(a[[k]])
    if (program == "RGR") {
      a$y_knots <- NULL
      a$z_knots <- NULL
      if (!is.null(a$boundaries)) a$boundaries <- as.integer(unlist(a$boundaries))
    } else {
      a$span <- NULL
      a$boundaries <- NULL
    }
    a
  })
  args <- keys[setdiff(names(keys), c("data", "analyses"))]
  for (k in intersect(names(args), c("by", "missing"))) args[[k]] <- as.character(unlist(args[[k]]))
  if (program == "RGR") args$stepwise <- NULL
  c(args, list(analysis = analyses))
}

# A study file's text from the same keys (numbers written to read back to
# the same doubles).
study_text <- function(keys) {
  v <- function(x) {
    one <- function(i) if (is.character(i)) sprintf('"%s"', gsub('"', '\\\\"', i)) else sprintf("%.17g", i)
    if (is.list(x) || length(x) != 1L) paste0("[", paste(vapply(as.list(x), one, ""), collapse = ", "), "]")
    else one(x)
  }
  top <- keys[setdiff(names(keys), c("analyses", "units"))]
  lines <- sprintf("%s = %s", names(top), vapply(top, v, ""))
  if (length(keys$units))
    lines <- c(lines, "[units]", sprintf('"%s" = "%s"', names(keys$units), keys$units))
  for (a in keys$analyses) lines <- c(lines, "[[analysis]]", sprintf("%s = %s", names(a), vapply(a, v, "")))
  paste0(paste(lines, collapse = "\n"), "\n")
}
