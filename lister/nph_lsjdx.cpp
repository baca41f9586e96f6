// nph-lsjdx: lists the directory named by the request.
#include "lister/lister.h"

int main() { return RvListerMain(); }
