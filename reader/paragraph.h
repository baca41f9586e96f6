// The paragraph list reader: paragraphs, shapes, text runs and control codes.
#pragma once
#include <cstdio>

class JDXParaInfo;

// Deepest nesting of paragraph lists (cells inside tables inside cells ...)
// that a document may have; the writer's per-depth state holds this many.
constexpr int kMaxNesting = 20;

// Reads paragraphs until the empty header; 1 on success, 0 on any failure.
int RvReadParaList(FILE *stream, JDXParaInfo *info);
