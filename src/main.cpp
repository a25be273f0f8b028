/*
 * Runs one lookup on the standard streams and returns its status.
 */
#include "lookup.hpp"

int main() { return run_lookup(); }
