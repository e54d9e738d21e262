#include "app/run.h"
#include "updates/update_helper_client.h"

int main(int argc, char** argv) {
  ruvo::updates::open_update_helper();
  ruvo::run(argc, argv);
}
