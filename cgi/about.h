// --help and --version for a program run by hand.
#pragma once

// When the program was not started by a web server (no GATEWAY_INTERFACE)
// and its first argument is --help or --version, prints usage (when not
// null) or "name version" on standard output and returns 0, the exit
// status. Returns -1 otherwise: the program goes on. Under a server the
// arguments are never looked at, since a query without '=' reaches a CGI
// program as its arguments.
int RvAnswerCommandLine(int argc, char **argv, const char *name, const char *usage);
