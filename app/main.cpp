/*
 * Opens the update I/O module before run, which never returns.
 */
#include "app/run.h"
#include "updates/update_io_loader.h"

int main(int argc, char** argv) {
  ruvo::updates::open_update_io_module();
  ruvo::run(argc, argv);
}
