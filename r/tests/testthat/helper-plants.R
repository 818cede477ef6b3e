# A small study made in the test: five plants at each of seven harvests.
plants <- local({
  set.seed(7)
  days <- rep(c(7, 14, 21, 28, 35, 42, 49), each = 5)
  data.frame(id = sprintf("P%02d", seq_along(days)), DAYS = days,
             LEAFWT = exp(-2.5 + 0.09 * days - 6e-4 * days^2 + rnorm(35, sd = 0.15)),
             STEMWT = exp(-3 + 0.1 * days - 7e-4 * days^2 + rnorm(35, sd = 0.15)),
             LEAFAREA = exp(3 + 0.08 * days - 5e-4 * days^2 + rnorm(35, sd = 0.15)),
             NOTE = "", stringsAsFactors = FALSE)
})
