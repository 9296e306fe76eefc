// Velmora's own entry, linked like the program, with the first-idle marker beside it.
#include "app/VelmoraApp.h"

int main(int argc, char* argv[]) {
    return VelmoraApp::main(argc, argv);
}
