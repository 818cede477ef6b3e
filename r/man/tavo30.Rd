\name{tavo30}
\alias{tavo30}
\alias{rgr}
\title{Growth analysis of a data frame of plants: TAVO30 and RGR}
\description{
Runs the analyses of TAVO30 (stepwise polynomial or cubic spline fits of
ln Y, ln Z and Y/Z against time, relative growth rates and the derived
quantity (1/Z)(dY/dX), with standard errors and 95\% limits) or of RGR
(harvest means, joinery growth rates and ratio estimates) on a data frame
with one row per plant.  The arguments are the keys of a study file.
}
\usage{
tavo30(data, time, y = NULL, z = NULL, ..., y_name = NULL, z_name = NULL,
       y_scale = 1, z_scale = 1, time_divisor = 1, rate_scale = 1,
       y_knots = 0, z_knots = 0, analysis_title = NULL, analysis = NULL,
       title = NULL, data_title = NULL, plant = NULL, by = NULL,
       missing = c("", "NA"), time_origin = NULL, units = NULL,
       stepwise = "classic", strict = FALSE, reports = TRUE)

rgr(data, time, y = NULL, z = NULL, ..., y_name = NULL, z_name = NULL,
    y_scale = 1, z_scale = 1, time_divisor = 1, rate_scale = 1,
    span = 2, boundaries = integer(), analysis_title = NULL, analysis = NULL,
    title = NULL, data_title = NULL, plant = NULL, by = NULL,
    missing = c("", "NA"), time_origin = NULL, units = NULL,
    strict = FALSE, reports = TRUE)
}
\arguments{
  \item{data}{a data frame, one row per plant: numeric columns, text
    columns (cells that are numbers are read as numbers) or dates.}
  \item{time}{the name of the time column (numbers, or dates, which count
    days from \code{time_origin}).}
  \item{y, z}{the names of 1 to 3 columns each, whose sum is Y or Z.}
  \item{...}{not used: an argument that is not a key is an error.}
  \item{y_name, z_name}{the names of Y and Z in the reports; by default the
    column's name, or Y and Z for a sum.}
  \item{y_scale, z_scale}{the factors Y and Z are multiplied by.}
  \item{time_divisor}{the divisor of the times.}
  \item{rate_scale}{the factor the reports multiply the growth rates by.}
  \item{y_knots, z_knots}{TAVO30: the knots of the spline fit of each
    curve, a count of knots to estimate, or a list of knots, each a time (a
    knot set there) or \code{"estimate"}, as \code{list(28, "estimate")};
    0 (or an empty list) fits a stepwise polynomial.}
  \item{span}{RGR: the number of harvests in a joinery span.}
  \item{boundaries}{RGR: the last harvest of every segment but the last.}
  \item{analysis_title}{the title of the analysis.}
  \item{analysis}{instead of the analysis arguments above: a list of
    analyses, each a list of the keys of an \code{[[analysis]]} table of a
    study file (\code{title}, \code{y}, \code{z}, \code{y_knots}, ...).}
  \item{title}{the study's title.}
  \item{data_title}{the title of the data set; by default the data's name.}
  \item{plant}{the name of a column that names the plants.}
  \item{by}{the names of columns: one run for each group of their values.}
  \item{missing}{the cells of text columns that are missing values; NA is
    always one.}
  \item{time_origin}{the date (\code{"YYYY-MM-DD"} or a \code{Date}) that
    a time column of dates counts from.}
  \item{units}{the units of columns, as \code{c(DAYS = "d")}.}
  \item{stepwise}{\code{"classic"}, or \code{"sound"} for every stepwise
    fit by the sound computation.}
  \item{strict}{if \code{TRUE}, a run with warnings is an error.}
  \item{reports}{if \code{TRUE}, the result holds the reports' texts.}
}
\value{
A list of class \code{"tavo30"} or \code{"rgr"}: the program's tidy tables
as data frames (TAVO30: \code{results}, \code{fits}, \code{terms},
\code{curves}; RGR: \code{results}, \code{fits}), with the columns and
values of the CSV tables the program writes with \code{--csv} (numbers
as doubles, counts as integers, flags as logicals, texts as characters,
NA where the table says NA); then \code{reports}, the texts of the files
the program writes (\code{SUMMARY}, \code{OUT}, the plot files) by their
names, and \code{warnings}, the run's warnings.  It has \code{print},
\code{summary} and \code{plot} methods.
}
\section{Errors and warnings}{
An input error stops with the program's message, as a condition of class
\code{tavo_study_error}; a wrong argument stops with a message of class
\code{tavo_argument_error} naming it (an unknown argument, a name that is
not a text, a column that is neither numbers, texts nor dates).  A column
that is not in the data, a cell that is not a number, a plant with no time
and every other fault of the data are the program's messages.  Each
warning of the run is an R warning of class \code{tavo_warning}.
}
\seealso{\code{\link{run_study}}}
\examples{
# Leaf weight and leaf area of five plants at each of seven harvests.
set.seed(1)
days <- rep(c(7, 14, 21, 28, 35, 42, 49), each = 5)
plants <- data.frame(DAYS = days,
                     LEAFWT = exp(-2.5 + 0.09 * days - 6e-4 * days^2 + rnorm(35, sd = 0.15)),
                     LEAFAREA = exp(3 + 0.08 * days - 5e-4 * days^2 + rnorm(35, sd = 0.15)))
fit <- tavo30(plants, time = "DAYS", y = "LEAFWT", z = "LEAFAREA", y_knots = 1, z_knots = 0)
fit
head(fit$results)
summary(fit)
plot(fit)
means <- rgr(plants, time = "DAYS", y = "LEAFWT", z = "LEAFAREA", z_scale = 1e-4, rate_scale = 7)
head(means$results)
# Two analyses, as two [[analysis]] tables of a study file.
both <- tavo30(plants, time = "DAYS", analysis = list(
  list(title = "STEPWISE", y = "LEAFWT", z = "LEAFAREA"),
  list(title = "A KNOT AT DAY 28", y = "LEAFWT", z = "LEAFAREA", y_knots = list(28), z_knots = list(28))))
unique(both$fits[, c("subproblem", "subproblem_title")])
}
