/*
 * Hands over to run(), whose result becomes the exit code.
 */
#include "lib/app.h"

int main() { return tarnik::run(); }
