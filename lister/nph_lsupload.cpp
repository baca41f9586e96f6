// nph-lsupload: lists the upload directory named by the style file.
#include "lister/lister.h"

int main() { return RvUploadListerMain(); }
