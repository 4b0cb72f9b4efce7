// The program's entry.
#include "Views/Shell/TessaryProgram.h"

int main(int argc, char** argv) { return tessary::runTessaryProgram(argc, argv); }
