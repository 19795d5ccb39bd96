/*
 * Leaves everything to run, whose answer becomes the exit code.
 */
#include "lib.hpp"

int main() { return brimel::run(); }
