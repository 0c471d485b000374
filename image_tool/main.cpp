/*
 * Passes the arguments to imgseal_main and returns its status.
 */
#include "driver.h"

int main(int argc, char **argv) {
    return imgseal::imgseal_main(argc, argv);
}
