#include "app/run.h"

int main(int argc, char** argv) { ruvo::run(argc, argv); }
