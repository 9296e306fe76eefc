/*
 * Hands the command line to VelmoraApp::main and returns its exit code.
 */
#include "app/VelmoraApp.h"

int main(int argc, char* argv[]) {
    return VelmoraApp::main(argc, argv);
}
