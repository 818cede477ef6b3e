#include "rgr/program.h"

int main() { return rgr::run(); }
