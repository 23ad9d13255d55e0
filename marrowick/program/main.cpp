#include "program_shell/main.hpp"

int main(int argc, char** argv) { return marrowick::program_main(argc, argv); }
