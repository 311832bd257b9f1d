// larkdata: the project's data tool.
#include <iostream>

#include "tools/larkdata.hpp"

int main(int argc, char** argv) { return larkdata::Main(argc, argv, std::cout, std::cerr); }
