// Until the main window exists the program only starts and exits cleanly.
#include <cstdio>

int main() { return 0; }
