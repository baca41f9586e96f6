// nph-image: sends the picture named by the request as a GIF image.
#include "picture/image_cgi.h"

int main() { return RvImageMain(); }
