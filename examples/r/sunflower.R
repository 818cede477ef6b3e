# The sunflower study from R: the table as a data frame, the study by
# arguments (the keys of examples/sunflower/tavo30/study.toml), the tables
# back as data frames, and the pictures drawn by plot() with base graphics.
#
#   Rscript examples/r/sunflower.R [OUTPUT_FOLDER]   (default out/examples/r)
#
# scripts/run-examples.sh runs it with the package installed into the
# build folder (scripts/r-install.sh).
library(tavo)

args <- commandArgs(trailingOnly = TRUE)
out <- if (length(args)) args[1] else "out/examples/r"
dir.create(out, recursive = TRUE, showWarnings = FALSE)
here <- dirname(normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))))

plants <- read.csv(file.path(here, "..", "sunflower", "data.csv"))

fit <- withCallingHandlers(
  tavo30(plants, title = "SUNFLOWER GROWTH FROM R", time = "DAYS",
         analysis = list(
           list(title = "TOTAL DRY WEIGHT AND LEAF AREA, STEPWISE", y = "TOTALWT", z = "LEAFAREA"),
           list(title = "LEAF WEIGHT AND LEAF AREA, SPLINES", y = "LEAFWT", z = "LEAFAREA",
                y_knots = 2, z_knots = 3))),
  tavo_warning = function(w) {
    message("warning: ", conditionMessage(w))
    invokeRestart("muffleWarning")
  })

print(fit)
rates <- subset(fit$results, role == "Y" & quantity == "rgr")
print(head(rates[, c("subproblem", "variable", "analysis", "time", "estimate", "lower95", "upper95")], 8),
      row.names = FALSE)
summary(fit)
writeChar(fit$reports[["SUMMARY"]], file.path(out, "SUMMARY"), eos = NULL, useBytes = TRUE)

# One picture for each sub-problem: the fits with their bands, the growth
# rates and (1/Z)(dY/dX).
for (k in unique(fit$fits$subproblem)) {
  png(file.path(out, sprintf("tavo30-%d.png", k)), width = 1500, height = 900, res = 110)
  plot(fit, subproblem = k)
  invisible(dev.off())
}

# RGR on the same table: harvest means and joinery rates of shoot over root.
joinery <- rgr(plants, time = "DAYS", y = c("LEAFWT", "STEMWT"), y_name = "SHOOTWT", z = "ROOTWT",
               span = 3, boundaries = 4)
print(subset(joinery$results, analysis == "joinery" & role == "Y")[, c("harvest", "time", "estimate", "se")],
      row.names = FALSE)
png(file.path(out, "rgr-1.png"), width = 1500, height = 900, res = 110)
plot(joinery)
invisible(dev.off())
pictures <- list.files(out, "[.]png$")
cat(sprintf("%d pictures in %s: %s\n", length(pictures), out, paste(pictures, collapse = ", ")))
