// The program: the shell starts it; the forms of the folders above the
// document layer join the form table in its start-up (ShellServices).
#include "app/shell/Startup.h"

int main(int argc, char** argv) { return modMain::Main(argc, argv); }
