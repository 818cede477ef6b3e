\name{tavo-package}
\alias{tavo-package}
\alias{tavo}
\docType{package}
\title{Plant growth analysis: TAVO30 and RGR in R}
\description{
The programs TAVO30 and RGR as R functions: \code{\link{tavo30}} and
\code{\link{rgr}} take a data frame of plants measured at successive
harvests and give the programs' tidy tables as data frames, value for value
as the programs' CSV tables hold them, and their reports as texts;
\code{\link{run_study}} runs a study file.  The package is compiled from the
programs' own sources.
}
