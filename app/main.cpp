#include "app/run.h"

int main() { ruvo::run(); }
