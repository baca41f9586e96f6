/*
 * Reads a list of paragraphs from the record source and makes the writer calls for each one.
 * RvReadParaList loops over the paragraphs. read_para_head stops the list at a header with no
 * characters; otherwise it seeds shape 0 from the header's own shape and writes the paragraph
 * start, paragraph shape and line records. When the header asks for it, read_char_shapes replaces
 * that list with one node per shape record and gives every position a shape number.
 * read_characters then walks the character words, writing text runs with shape markup and handing
 * control codes to RvDispatchControl. JDXParaInfo carries the lists, the walking position and the
 * previous-shape pointers between these steps.
 */
#include "reader/paragraph.h"

#include <cstring>
#include <new>

#include "reader/container.h"
#include "reader/control.h"
#include "reader/jdxml.h"
#include "reader/para_info.h"
#include "reader/record_io.h"

namespace {

// Paragraph lists being read, the body's included.
int ListDepth = 0;

// Decrements on every return path of RvReadParaList, so ListDepth is right again however the
// reading ends.
struct ListDepthGuard {
  ListDepthGuard() { ++ListDepth; }
  ~ListDepthGuard() { --ListDepth; }
};

// Without document information, the 2.1 descriptors and shapes are used.
bool is_v20() { return JdxmlInfo != nullptr && JdxmlInfo->version == 20; }

// The header packs the shape as {w 19b 2b w}. Its 19 bytes are split 5+5+5+2+2 across the extended
// shape's fields, matching the layout of kCStyleExtendedDesc.
cStyleExtended shape20_from_head(const cStyleExtendedHead &h) {
  cStyleExtended s{};
  s.g.size = h.size;
  memcpy(s.g.b2, h.b2, 5);
  memcpy(s.g.b7, h.b2 + 5, 5);
  memcpy(s.g.b12, h.b2 + 10, 5);
  memcpy(s.g.b17, h.b2 + 15, 2);
  memcpy(s.g.b19, h.b2 + 17, 2);
  memcpy(s.b22, h.b21, 2);
  s.w24 = h.w24;
  return s;
}

// The list takes ownership of the node; false is returned only when allocation fails.
bool append_shape20(JDXParaInfo *info, int index, const cStyleExtended &shape) {
  auto *node = new (std::nothrow) cStyleNode20(index, shape);
  if (node == nullptr) return false;
  info->setCharAttr20(node);
  return true;
}

bool append_shape21(JDXParaInfo *info, int index, const cStyleExt &shape) {
  auto *node = new (std::nothrow) cStyleNode21(index, shape);
  if (node == nullptr) return false;
  info->setCharAttr21(node);
  return true;
}

// Reads the paragraph header, shape and lines. Sets *end at the empty header.
int read_para_head(FILE *stream, JDXParaInfo *info, ParaHead *head, bool *end) {
  // Cleared first so that anything the record does not fill reads as zero.
  memset(head, 0, sizeof *head);
  if (!Source.read_record(head, is_v20() ? kParaHead20Desc : kParaHead21Desc, stream)) return 0;
  *end = head->charCount == 0;
  // An empty header ends the list without any writer call.
  if (*end) return 1;
  bool appended = is_v20() ? append_shape20(info, 0, shape20_from_head(head->shape20))
                           : append_shape21(info, 0, head->shape21);
  if (!appended) return 0;
  if (!printJdxParaStartStart2JDXML() || !printJdxParaStartShortHead2JDXML(head)) return 0;
  // A paragraph shape record follows unless sameShape is 1.
  if (head->sameShape != 1) {
    pStyleExtended shape{};
    if (!Source.read_record(&shape, kPStyleDesc, stream) || !printJdxPStyle2JDXML(&shape)) return 0;
  }
  for (int n = 0; n < head->lineCount; ++n) {
    Line line{};
    if (!Source.read_record(&line, kLineDesc, stream) || !printJdxParaStartLineInfo2JDXML(&line)) return 0;
  }
  return printJdxParaStartEnd2JDXML();
}

// The per-character shape list: a shape number for every position.
int read_char_shapes(FILE *stream, JDXParaInfo *info, int count) {
  // Drops the node 0 that read_para_head made from the header, so numbering restarts with the
  // first shape record of this list.
  info->deleteCharAttrNode();
  info->shapeNumbers.reset(new (std::nothrow) int[count]);
  if (!info->shapeNumbers) return 0;
  int shapes = 0;
  for (int p = 0; p < count; ++p) {
    unsigned char marker;
    if (!Source.read_byte(&marker, stream)) return 0;
    // A zero marker means a new shape record follows for this position. Any other marker keeps the
    // shape already in force.
    if (marker == 0) {
      bool appended;
      if (is_v20()) {
        cStyleExtended shape{};
        appended = Source.read_record(&shape, kCStyleExtendedDesc, stream) && append_shape20(info, shapes, shape);
      } else {
        cStyleExt shape{};
        appended = Source.read_record(&shape, kCStyleExtDesc, stream) && append_shape21(info, shapes, shape);
      }
      if (!appended) return 0;
      ++shapes;
    }
    // Positions before the first zero marker get -1: markers 1,0,5,0 give the numbers -1,0,0,1.
    info->shapeNumbers[p] = shapes - 1;
  }
  return 1;
}

// The shape in force while a paragraph's characters are walked: one of the two
// pointers is set, by version.
struct Shape {
  cStyleExtended *s20 = nullptr;
  cStyleExt *s21 = nullptr;
  bool none() const { return s20 == nullptr && s21 == nullptr; }
};

// When OutPutCharInfo is 1, character and font information open outside the attributes;
// close_shape closes them in the reverse order.
int open_shape(cStyleExt *shape) {
  if (OutPutCharInfo == 1 &&
      (!printJdxCharInfoOpen2JDXML(nullptr, shape) || !printJdxFontInfoOpen2JDXML(nullptr, shape)))
    return 0;
  return printJdxCharAttrOpen2JDXML(shape->attr);
}

int close_shape(cStyleExt *shape) {
  if (!printJdxCharAttrClose2JDXML(shape->attr)) return 0;
  if (OutPutCharInfo == 1 && (!printJdxFontInfoClose2JDXML() || !printJdxCharInfoClose2JDXML())) return 0;
  return 1;
}

// A change between two shapes closes, from the inside out, what it must
// reopen: size and colour outermost, font face inside, attributes innermost.
int change_shape(cStyleExt *from, cStyleExt *to) {
  // For example, with OutPutCharInfo 1, the same attributes and fonts but a new size: the
  // attributes close, then the font, then the character information. Character information then
  // reopens with to, followed by the font and finally the attributes.
  bool closed = false;
  if (from->attr != to->attr) {
    if (!printJdxCharAttrClose2JDXML(from->attr)) return 0;
    closed = true;
  }
  bool font = false;
  if (OutPutCharInfo == 1) {
    if (memcmp(from->fonts, to->fonts, sizeof from->fonts) != 0) {
      if (!closed && !printJdxCharAttrClose2JDXML(from->attr)) return 0;
      closed = true;
      if (!printJdxFontInfoClose2JDXML()) return 0;
      font = true;
    }
    if (from->size != to->size || from->color != to->color) {
      if (!closed && !printJdxCharAttrClose2JDXML(from->attr)) return 0;
      closed = true;
      if (!font && !printJdxFontInfoClose2JDXML()) return 0;
      if (!printJdxCharInfoClose2JDXML() || !printJdxCharInfoOpen2JDXML(nullptr, to)) return 0;
      font = true;
    }
    if (font && !printJdxFontInfoOpen2JDXML(nullptr, to)) return 0;
  }
  // Attributes are reopened whenever the font was reopened, even when they did not change.
  if (from->attr == to->attr && !font) return 1;
  return printJdxCharAttrOpen2JDXML(to->attr);
}

// Version 2.0 shapes produce no calls at all.
int transition(const Shape &from, const Shape &to) {
  if (from.s20 != nullptr || to.s20 != nullptr) return 1;
  if (from.none() && to.none()) return 1;
  if (from.none()) return open_shape(to.s21);
  if (to.none()) return close_shape(from.s21);
  return change_shape(from.s21, to.s21);
}

Shape previous_of(const JDXParaInfo *info) { return Shape{info->previous20, info->previous21}; }

// Takes the shape numbered 0 from the walking position.
int fetch_first_shape(JDXParaInfo *info, Shape *current) {
  if (is_v20()) {
    cStyleNode20 *node = info->current20;
    // An empty list is not a failure; current is simply left with no shape.
    if (node == nullptr) return 1;
    // The first node must be numbered 0, otherwise the paragraph fails.
    if (node->index() != 0) return 0;
    current->s20 = node->shape();
    info->current20 = node->next();
  } else {
    cStyleNode21 *node = info->current21;
    if (node == nullptr) return 1;
    if (node->index() != 0) return 0;
    current->s21 = node->shape();
    info->current21 = node->next();
  }
  return 1;
}

// Walks the shape list on to the shape numbered n; every node passed must
// carry the number sought.
int advance_shape(JDXParaInfo *info, int previous, int n, Shape *current) {
  // Steps one node per number, so going from shape 1 to shape 3 consumes nodes 2 and 3 and leaves
  // current on 3. A gap in the numbering fails.
  for (int k = previous + 1; k <= n; ++k) {
    if (is_v20()) {
      cStyleNode20 *node = info->current20;
      if (node == nullptr || node->index() != k) return 0;
      current->s20 = node->shape();
      info->current20 = node->next();
    } else {
      cStyleNode21 *node = info->current21;
      if (node == nullptr || node->index() != k) return 0;
      current->s21 = node->shape();
      info->current21 = node->next();
    }
  }
  return 1;
}

// Closes the open shape, by a transition to no shape, before ending the run.
int end_run(const Shape &current) { return transition(current, Shape{}) && printJdxTextEnd2JDXML(); }

int read_control(FILE *stream, unsigned short code, int *extra) {
  return printJdxControlCodeStart2JDXML(code) && RvDispatchControl(stream, code, extra) &&
         printJdxControlCodeEnd2JDXML();
}

// Characters before a paragraph's first shape record (shape number -1) are
// written without any shape markup.
int read_characters(FILE *stream, JDXParaInfo *info, int count) {
  // Walking restarts at the head of both lists for each paragraph.
  info->current20 = info->first20.get();
  info->current21 = info->first21.get();
  Shape current;
  if (!fetch_first_shape(info, &current)) return 0;
  const int *numbers = info->shapeNumbers.get();
  // Without shape numbers every character is shape 0, so the first character is not seen as a
  // change. With numbers, the -1 makes the first position always count as a change.
  int previous = numbers != nullptr ? -1 : 0;
  Shape shown;  // the shape opened for the run being written
  bool in_text = false;
  bool run_start = true;
  for (int i = 0; i < count; ++i) {
    unsigned short unit;
    if (!Source.read_word(&unit, stream)) return 0;
    // Unit 13 writes nothing and does not end the run.
    if (unit == 13) continue;
    // Units below 32 are control codes. The open run is closed first so the control sits outside
    // any text or shape markup.
    if (unit < 32) {
      if (in_text && !end_run(shown)) return 0;
      in_text = false;
      shown = Shape{};
      int extra = 0;
      if (!read_control(stream, unit, &extra)) return 0;
      // The control reports how many further positions it used, which keeps the shape numbers
      // lined up with the characters.
      i += extra;
      if (previous == -1) previous = 0;
      continue;
    }
    if (!in_text) {
      if (!printJdxTextStart2JDXML()) return 0;
      in_text = true;
      run_start = true;
    }
    int n = numbers != nullptr ? numbers[i] : 0;
    if (n != previous) {
      // A numbered shape with no shape list fails the paragraph.
      if (n >= 0 && current.none()) return 0;
      // The shape shown so far becomes the one that transition starts from.
      info->previous20 = shown.s20;
      info->previous21 = shown.s21;
      if (previous != -1 && !advance_shape(info, previous, n, &current)) return 0;
    }
    if (n != previous || run_start) {
      if (run_start) {
        // A new run starts from nothing, so transition opens the full shape rather than changing
        // from the one closed before the control.
        info->clearPreviousPtCSty();
        run_start = false;
      }
      // Number -1 means no shape markup at all.
      Shape target = n >= 0 ? current : Shape{};
      if (!transition(previous_of(info), target)) return 0;
      shown = target;
      previous = n;
    }
    if (!printJdxText2JDXML(unit)) return 0;
  }
  // A run still open at the end of the paragraph is closed here.
  return in_text ? end_run(shown) : 1;
}

}  // namespace

int RvReadParaList(FILE *stream, JDXParaInfo *info) {
  // Deeper nesting than the writer's per-depth state holds stops the reading.
  if (ListDepth >= kMaxNesting - 1) return 0;
  // Created only after the depth check, so a refused list leaves ListDepth unchanged.
  ListDepthGuard guard;
  for (;;) {
    // Each paragraph starts with empty shape lists and no per-position numbers.
    info->deleteCharAttrNode();
    ParaHead head;
    bool end = false;
    if (!read_para_head(stream, info, &head, &end)) return 0;
    if (end) return 1;
    // The header's charCount sizes both the shape numbers and the walk over the characters.
    if (head.hasCharShapes == 1 && !read_char_shapes(stream, info, head.charCount)) return 0;
    if (!read_characters(stream, info, head.charCount)) return 0;
    if (!printJdxParaEnd2JDXML()) return 0;
  }
}
