#include "tavo30/program.h"

int main() { return tavo30::run(); }
