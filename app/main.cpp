// The program: the shell starts it. Forms of the folders above the shell
// register with the shell's registries here as they land.
#include "app/shell/Startup.h"

int main(int argc, char** argv) { return modMain::Main(argc, argv); }
