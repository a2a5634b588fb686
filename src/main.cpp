/*
 * Starts run_application with the pages_library() result and returns its exit status.
 */
#include "app/startup.h"

int main(int argc, char** argv) { return run_application(argc, argv, pages_library()); }
