# Printing, summing up and drawing a result.  The result is a list of the
# program's tidy tables (data frames), then its reports and warnings: these
# methods read the tables by their columns' names, as any user's code would.

table_names <- function(x) names(x)[vapply(x, is.data.frame, logical(1))]

print.tavo30 <- function(x, ...) print_result(x, ...)
print.rgr <- function(x, ...) print_result(x, ...)

print_result <- function(x, ...) {
  program <- attr(x, "program")
  fits <- x$fits
  cat(sprintf("%s: %d sub-problem%s, %d analys%s; tables: %s\n", program,
              length(unique(fits$subproblem)), if (length(unique(fits$subproblem)) == 1L) "" else "s",
              nrow(fits), if (nrow(fits) == 1L) "is" else "es",
              paste(sprintf("%s (%d rows)", table_names(x), vapply(x[table_names(x)], nrow, integer(1))),
                    collapse = ", ")))
  if (length(x$reports)) cat(sprintf("reports: %s\n", paste(names(x$reports), collapse = ", ")))
  if (length(x$warnings)) cat(sprintf("%d warning%s: use $warnings\n", length(x$warnings),
                                      if (length(x$warnings) == 1L) "" else "s"))
  invisible(x)
}

# One row per analysis: what was fitted and how well.
summary_columns <- list(
  TAVO30 = c("subproblem", "role", "variable", "analysis", "fitted", "n", "harvests", "degree", "knots",
             "rss", "rss_df", "lack_of_fit_p", "note"),
  RGR = c("subproblem", "role", "variable", "analysis", "n", "harvests", "smoothing", "segments", "boundaries"))

summary.tavo30 <- function(object, ...) summary_result(object)
summary.rgr <- function(object, ...) summary_result(object)

summary_result <- function(object) {
  program <- attr(object, "program")
  fits <- object$fits
  keep <- intersect(summary_columns[[program]], names(fits))
  # The group columns, which come before the problem's title.
  lead <- names(fits)[seq_len(match("problem", names(fits), nomatch = 1L) - 1L)]
  table <- fits[, unique(c(lead, keep)), drop = FALSE]
  structure(list(program = program, title = unique(fits$problem), analyses = table,
                 warnings = object$warnings), class = "summary.tavo")
}

print.summary.tavo <- function(x, ...) {
  cat(sprintf("%s: %s\n", x$program, paste(x$title, collapse = "; ")))
  print(x$analyses, row.names = FALSE, right = FALSE)
  if (length(x$warnings)) {
    cat("warnings:\n")
    cat(paste0("  ", x$warnings, "\n"), sep = "")
  }
  invisible(x)
}

# A band between two limits, broken where a limit is missing.
band <- function(t, lo, up, col) {
  ok <- is.finite(t) & is.finite(lo) & is.finite(up)
  runs <- split(seq_along(t)[ok], cumsum(!ok)[ok])
  for (r in runs) if (length(r) > 1L) polygon(c(t[r], rev(t[r])), c(lo[r], rev(up[r])), col = col, border = NA)
}

value_range <- function(...) {
  v <- unlist(list(...))
  v <- v[is.finite(v)]
  if (length(v)) range(v) else c(0, 1)
}

panel <- function(main, xlab, ylab, t, parts) {
  plot(NA, xlim = value_range(t), ylim = do.call(value_range, parts), main = main, xlab = xlab, ylab = ylab,
       cex.main = 0.9)
}

knot_lines <- function(knots) {
  at <- suppressWarnings(as.numeric(strsplit(if (is.na(knots)) "" else knots, " ")[[1]]))
  at <- at[is.finite(at)]
  if (length(at)) abline(v = at, lty = 2, col = "#555555")
}

plot_subproblem_tavo30 <- function(x, k) {
  fits <- x$fits[x$fits$subproblem == k, ]
  results <- x$results[x$results$subproblem == k, ]
  curves <- x$curves[x$curves$subproblem == k, ]
  xlab <- fits$time_variable[1]
  for (role in c("Y", "Z", "ratio")) {
    f <- fits[fits$role == role, ]
    if (!nrow(f) || !isTRUE(f$fitted[1])) next
    cv <- curves[curves$role == role, ]
    obs <- results[results$role == role & results$quantity == "observed", ]
    what <- if (role == "ratio") f$variable[1] else sprintf("ln %s (%s)", f$variable[1], role)
    panel(sprintf("%s: %s fit", what, f$analysis[1]), xlab, what, c(cv$time, obs$time),
          list(cv$fitted_lower95, cv$fitted_upper95, obs$estimate))
    band(cv$time, cv$fitted_lower95, cv$fitted_upper95, adjustcolor("#4a7fc1", 0.25))
    lines(cv$time, cv$fitted, lwd = 2, col = "#1f4e8c")
    points(obs$time, obs$estimate, pch = 20, cex = 0.7, col = "#c0392b")
    knot_lines(f$knots[1])
    if (role == "ratio") next
    rate <- results[results$role == role & results$quantity == "rgr", ]
    panel(sprintf("relative growth rate of %s (%s)", f$variable[1], role), xlab,
          sprintf("(1/%s)(d%s/dX)", role, role), cv$time, list(cv$rgr_lower95, cv$rgr_upper95, rate$estimate))
    band(cv$time, cv$rgr_lower95, cv$rgr_upper95, adjustcolor("#3d9a5b", 0.25))
    lines(cv$time, cv$rgr, lwd = 2, col = "#1e6b3a")
    points(rate$time, rate$estimate, pch = 20, cex = 0.8, col = "#0b3d1e")
    knot_lines(f$knots[1])
  }
  d <- results[results$role == "derived" & results$quantity == "derived", ]
  if (nrow(d) && any(is.finite(d$estimate))) {
    panel("(1/Z)(dY/dX), with 95% limits", xlab, "(1/Z)(dY/dX)", d$time, list(d$lower95, d$upper95, d$estimate))
    band(d$time, d$lower95, d$upper95, adjustcolor("#8e6bbf", 0.25))
    lines(d$time, d$estimate, type = "b", pch = 20, lwd = 2, col = "#4b2a7b")
  }
}

plot_subproblem_rgr <- function(x, k) {
  fits <- x$fits[x$fits$subproblem == k, ]
  results <- x$results[x$results$subproblem == k, ]
  xlab <- fits$time_variable[1]
  for (role in c("Y", "Z", "ratio")) {
    m <- results[results$role == role & results$analysis == "harvest_mean" & results$quantity == "mean", ]
    if (!nrow(m)) next
    obs <- results[results$role == role & results$analysis == "harvest_mean" & results$quantity == "observed", ]
    name <- fits$variable[fits$role == role & fits$analysis == "harvest_mean"][1]
    what <- if (role == "ratio") name else sprintf("ln %s (%s)", name, role)
    panel(sprintf("harvest means of %s", what), xlab, what, c(m$time, obs$time),
          list(m$estimate - m$se, m$estimate + m$se, obs$estimate))
    points(obs$time, obs$estimate, pch = 1, cex = 0.7, col = "#999999")
    ok <- is.finite(m$se)
    if (any(ok)) arrows(m$time[ok], m$estimate[ok] - m$se[ok], m$time[ok], m$estimate[ok] + m$se[ok],
                                  angle = 90, code = 3, length = 0.03, col = "#c0392b")
    lines(m$time, m$estimate, type = "b", pch = 20, lwd = 2, col = "#1f4e8c")
  }
  for (what in c("Y", "Z", "ratio")) {
    r <- if (what == "ratio") results[results$analysis == "ratio_estimate" & results$quantity == "estimate", ]
         else results[results$role == what & results$analysis == "joinery" & results$quantity == "rate", ]
    if (!nrow(r) || !any(is.finite(r$estimate))) next
    main <- if (what == "ratio") "ratio estimate of (1/Z)(dY/dX)" else sprintf("joinery growth rate of %s", what)
    panel(main, xlab, main, r$time, list(r$lower95, r$upper95, r$estimate))
    band(r$time, r$lower95, r$upper95, adjustcolor("#3d9a5b", 0.25))
    lines(r$time, r$estimate, type = "b", pch = 20, lwd = 2, col = "#1e6b3a")
  }
}

plot_result <- function(x, subproblem, draw) {
  subs <- unique(x$fits$subproblem)
  if (is.null(subproblem)) subproblem <- subs
  unknown <- setdiff(subproblem, subs)
  if (length(unknown))
    stop(sprintf("plot(): no sub-problem %s; the result has %s", unknown[1], paste(subs, collapse = ", ")),
         call. = FALSE)
  old <- par(mfrow = c(2, 3), mar = c(4, 4, 3, 1), oma = c(0, 0, 2.5, 0))
  on.exit(par(old))
  for (k in subproblem) {
    f <- x$fits[x$fits$subproblem == k, ]
    draw(x, k)
    heading <- sprintf("%s, sub-problem %s%s", attr(x, "program"), k,
                       if (is.na(f$subproblem_title[1]) || f$subproblem_title[1] == "") ""
                       else paste0(": ", f$subproblem_title[1]))
    mtext(heading, outer = TRUE, line = 0.8, font = 2)
  }
  invisible(x)
}

plot.tavo30 <- function(x, y, subproblem = NULL, ...) plot_result(x, subproblem, plot_subproblem_tavo30)
plot.rgr <- function(x, y, subproblem = NULL, ...) plot_result(x, subproblem, plot_subproblem_rgr)
