/*
 * Entry point only: run() ends the process and never returns.
 */
#include "program.hpp"

int main() { brindlewick::run(); }
