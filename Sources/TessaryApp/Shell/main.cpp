// The program's entry.
#include "Shell/TessaryProgram.h"

int main(int argc, char** argv) { return tessary::runTessaryProgram(argc, argv); }
