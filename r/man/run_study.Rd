\name{run_study}
\alias{run_study}
\title{Run a study file}
\description{
Runs a study file (\file{study.toml}: the table it names and its
analyses) by TAVO30 or RGR, as the program run on it would, but keeping
every result in the R session.
}
\usage{
run_study(file, program = "TAVO30", strict = FALSE, reports = TRUE)
}
\arguments{
  \item{file}{the path of the study file.}
  \item{program}{\code{"TAVO30"} or \code{"RGR"} (in any case).}
  \item{strict}{if \code{TRUE}, a run with warnings is an error.}
  \item{reports}{if \code{TRUE}, the result holds the reports' texts.}
}
\value{The result, as \code{\link{tavo30}} gives it.}
\examples{
study <- system.file("extdata", "sunflower", "tavo30", "study.toml", package = "tavo")
if (nzchar(study)) {
  r <- try(run_study(study), silent = TRUE)
  if (!inherits(r, "try-error")) print(r)
}
}
