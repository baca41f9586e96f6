// nph-jdx2html: converts the JDX document named by the request to an HTML page.
#include "converter/converter.h"

int main() { return RvConverterMain(); }
