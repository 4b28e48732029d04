// A first form: the version record and its log lines come with the version
// queries.
#include "zor_omx_version.h"

void print_version_info(void) {}
