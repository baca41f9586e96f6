// jdx-export: a whole document tree as a static site.
//
//   jdx-export [--para] [--jobs N] [--style FILE] [--stats] SRC OUT
//
// Every document becomes OUT/<path>.html (the converter's page), every
// folder OUT/<folder>/index.html (the lister's page, without deletion
// links), BMP and PCX pictures and the pictures of the picture folder
// NAME.gif, text files the viewer's page NAME.html, anything else a copy;
// pictures stored in documents land in OUT's picture folder as GIF. Links
// are relative. A second run redoes only what changed and removes what lost
// its source (OUT/.jdx-export.state remembers the last run). N worker
// processes take the files from one queue. Exit status: 0 when everything
// was exported, 1 when something could not be (each named on standard
// error), 2 on bad arguments.
#pragma once

int RvExportMain(int argc, char **argv);
