/*
 * Text fields keep up to CharNum - 1 characters as 16-bit codes in TextStr, with strp as their
 * count, and feed ASCII key text through hangul_automata. The syllable still being composed,
 * temp_ch, is not stored but drawn just before the cursor. Commit appends it when the field loses
 * the focus, whether by Tab, Return, the arrows or a click. Focus moves through FocusWindow, which
 * grabs the keyboard and sets the Hangul or English input state, and it passes to the container's
 * buttons after the last field. Each handled event ends in Redraw.
 */
#include "installer/toolkit/OText.h"

#include <X11/keysym.h>

#include "installer/hangul/Automata.h"
#include "installer/toolkit/OContainer.h"
#include "installer/toolkit/ODrawButton.h"
#include "installer/hangul/zelout.h"
#include "installer/toolkit/zelout_x11.h"

namespace {

constexpr unsigned kCursorWidth = 2;
constexpr unsigned kCursorHeight = 14;
constexpr int kBackspace = 8;
constexpr int kSwitchLanguage = -1;

bool Shifted() { return (theEvent.xkey.state & ShiftMask) != 0; }

bool IsTabOrReturn(KeySym key) { return key == XK_Tab || key == XK_ISO_Left_Tab || key == XK_Return; }

bool IsModifierOrNavigation(KeySym key) {
  return IsTabOrReturn(key) || key == XK_Shift_L || key == XK_Shift_R || key == XK_Control_L || key == XK_Control_R;
}

// Cursor keys and function keys other than those the field handles.
bool IsIgnoredKey(KeySym key) { return (key >= 0xFF50 && key <= 0xFF5F) || (key >= 0xFFBE && key <= 0xFFE0); }

// A one-byte character worth keeping: control bytes (Escape, Ctrl
// combinations, Delete) are left out of the text.
bool IsPrintable(unsigned char byte) { return byte >= 32 && byte < 127; }

}  // namespace

OText::~OText() { delete[] TextStr; }

void OText::Create(OAppWin* container, int x_pos, int y_pos, unsigned w, unsigned h, unsigned border) {
  _Container = container;
  focus = 0;
  strp = 0;
  state = HANGUL;
  width = w;
  height = h;
  FgColor = blackC;
  BgColor = Color("white");
  bdwidth = border;
  // The text is centred vertically and indented by the same amount: height 21 gives char_x =
  // char_y = (21 - 14) / 2 = 3.
  char_x = char_y = h > kCursorHeight ? (h - kCursorHeight) / 2 : 0;
  cpos = 0;
  delete[] TextStr;
  TextStr = new unsigned short[CharNum]();
  CreateWidgetWindow(container->xid, x_pos, y_pos, w, h, blackC, ExposureMask | KeyPressMask | ButtonPressMask);
  // A field past the 20th is created but left out of the array that focus moves search.
  if (container->total_text < kMaxChildren) container->_TextWindow[container->total_text++] = this;
}

void OText::Create(OAppWin* container, int x_pos, int y_pos, unsigned w, unsigned h) {
  Create(container, x_pos, y_pos, w, h, 0);
}

void OText::Create(OAppWin* container, int x_pos, int y_pos, unsigned w) { Create(container, x_pos, y_pos, w, 21); }

void OText::CreateForChars(OAppWin* container, int x_pos, int y_pos, int n) {
  // Ten characters give (10 + 2) * 16 = 192 pixels.
  Create(container, x_pos, y_pos, static_cast<unsigned>(n + 2) * 16, 21);
}

void OText::SetState(int new_state) { state = new_state; }

void OText::SetString(const char* text) {
  char2int(reinterpret_cast<const unsigned char*>(text ? text : ""), TextStr, CharNum);
  // Redraw may then shorten strp to what the width shows.
  strp = static_cast<unsigned>(hstrlen(TextStr));
  Redraw();
}

void OText::FocusWindow(int mode, OText* target) {
  if (!target) return;
  if (mode == 1) {
    // What is being composed belongs to the field that loses the focus.
    if (target->focus) {
      target->Commit();
      SetEngState();
    }
    XUngrabKey(theDisp, AnyKey, AnyModifier, target->xid);
    target->focus = 0;
    target->ReSetCurSor(target->TextStr, target->strp);
    return;
  }
  OAppWin* container = target->_Container;
  container->DropFocusExcept(target);
  target->focus = 1;
  XGrabKeyboard(theDisp, target->xid, False, GrabModeAsync, GrabModeAsync, CurrentTime);
  // A HANGUL field switches the input to Hangul; any other state switches it to English.
  if (target->state == HANGUL)
    SetHanState();
  else
    SetEngState();
  target->SetCurSor(target->TextStr, target->strp);
  const int index = container->IndexOfText(target);
  if (index >= 0) container->which_text = index;
}

void OText::SetCurSor(const unsigned short* text, unsigned length) {
  cpos = char_x + static_cast<unsigned>(HanGetTextWidth(text, static_cast<int>(length)));
  XSetForeground(theDisp, theGC, FgColor);
  XSetBackground(theDisp, theGC, BgColor);
  // A composing syllable is drawn at the cursor, and the cursor moves 13 pixels past it.
  if (temp_ch != 0) {
    const unsigned short composing[2] = {temp_ch, 0};
    Writef(xid, theGC, static_cast<int>(cpos), static_cast<int>(char_y), composing, 1);
    cpos += 13;
  }
  XFillRectangle(theDisp, xid, theGC, static_cast<int>(cpos), static_cast<int>(char_y), kCursorWidth, kCursorHeight);
}

void OText::ReSetCurSor(const unsigned short* text, unsigned length) {
  cpos = char_x + static_cast<unsigned>(HanGetTextWidth(text, static_cast<int>(length)));
  XSetForeground(theDisp, theGC, BgColor);
  XFillRectangle(theDisp, xid, theGC, static_cast<int>(cpos), static_cast<int>(char_y), kCursorWidth, kCursorHeight);
}

void OText::Append(unsigned short ch) {
  // Bytes below 32 or from 127 up are dropped; codes of 0x100 and above, the two-byte characters,
  // always pass this test.
  if (ch < 0x100 && !IsPrintable(static_cast<unsigned char>(ch))) return;
  // One slot stays free for the terminator: with CharNum 100 the field takes at most 99
  // characters, and a 100th rings the bell.
  if (strp + 1 >= static_cast<unsigned>(CharNum)) {
    XBell(theDisp, 1);
    return;
  }
  TextStr[strp++] = ch;
  TextStr[strp] = 0;
}

void OText::Commit() {
  if (temp_ch == 0) return;
  Append(temp_ch);
  temp_ch = 0;
}

void OText::Redraw() {
  if (!theDisp || !theGC) return;
  // The text area is the field less char_x and char_y on each side: 192 x 21 with margins of 3
  // gives 186 x 15.
  const unsigned inner_width = width > 2 * char_x ? width - 2 * char_x : 0;
  const unsigned inner_height = height > 2 * char_y ? height - 2 * char_y : 0;
  XSetForeground(theDisp, theGC, BgColor);
  XFillRectangle(theDisp, xid, theGC, static_cast<int>(char_x), static_cast<int>(char_y), inner_width, inner_height);
  TextStr[strp] = 0;
  bool too_wide = false;
  // Characters are dropped from the end until the text fits, with a single bell however many go,
  // so SetString can lose the tail of a long string.
  while (strp > 0 && HanGetTextWidth(TextStr, static_cast<int>(strp)) > static_cast<int>(inner_width)) {
    TextStr[--strp] = 0;
    too_wide = true;
  }
  if (too_wide) XBell(theDisp, 1);
  XSetForeground(theDisp, theGC, FgColor);
  XSetBackground(theDisp, theGC, BgColor);
  Writef(xid, theGC, static_cast<int>(char_x), static_cast<int>(char_y), TextStr, static_cast<int>(strp));
  if (focus)
    SetCurSor(TextStr, strp);
  else
    ReSetCurSor(TextStr, strp);
}

void OText::DrawFrame() {
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  // The bevel is the reverse of an up ODrawButton, so the field looks sunken.
  Pen(Up, 4);
  XDrawLine(theDisp, xid, theGC, w, h, 0, h);
  XDrawLine(theDisp, xid, theGC, w, h, w, 0);
  Pen(Down, 4);
  XDrawLine(theDisp, xid, theGC, 0, 0, w, 0);
  XDrawLine(theDisp, xid, theGC, 0, 0, 0, h);
  Pen(FgColor, 1);
}

void OText::MoveFocusByTab(bool backwards) {
  OAppWin* c = _Container;
  const int index = c->IndexOfText(this);
  const int last = c->total_text - 1;
  // Tab past the last field goes to the first button, and Shift+Tab before the first field goes to
  // the last button; which_text is reset to 0 when the focus leaves for a button. Otherwise the
  // focus wraps among the fields.
  const bool to_button = c->total_button > 0 && (backwards ? index == 0 : index == last);
  if (to_button) {
    ODrawButton* button = c->_ButtonWindow[backwards ? c->total_button - 1 : 0];
    c->which_text = 0;
    button->FocusWindow(0, button);
    return;
  }
  const int next = backwards ? (index == 0 ? last : index - 1) : (index == last ? 0 : index + 1);
  FocusWindow(0, c->_TextWindow[next]);
}

void OText::MoveFocusVertically(bool up) {
  OAppWin* c = _Container;
  const int count = c->total_text;
  const int index = c->IndexOfText(this);
  FocusWindow(1, this);
  // Up from the first of three fields goes to (0 + 3 - 1) % 3 = 2, the last.
  FocusWindow(0, c->_TextWindow[up ? (index + count - 1) % count : (index + 1) % count]);
}

void OText::OnKeyRelease() {
  const KeySym key = XLookupKeysym(&theEvent.xkey, 0);
  if (!IsTabOrReturn(key)) return;
  // Return moves forward, or backwards with Shift; Tab takes its direction from OTabBackwards.
  const bool backwards = key == XK_Return ? Shifted() : OTabBackwards();
  Commit();
  SetEngState();
  focus = 0;
  MoveFocusByTab(backwards);
}

void OText::OnKeyPress() {
  char text[8] = {};
  KeySym key = NoSymbol;
  const int length = XLookupString(&theEvent.xkey, text, sizeof text - 1, &key, nullptr);
  const KeySym plain = XLookupKeysym(&theEvent.xkey, 0);
  unsigned char out[4] = {};
  if (plain == XK_Tab) OTabBackwards();
  // Tab, Return, Shift and Control do nothing on press; Tab and Return act on release.
  if (IsModifierOrNavigation(plain)) return;
  if (plain == XK_Up || plain == XK_Down) {
    Commit();
    SetEngState();
    MoveFocusVertically(plain == XK_Up);
    return;
  }
  if (plain == XK_BackSpace || plain == XK_Left) {
    // Whether a syllable is being composed depends on keyboard: layout 3 checks sp, the others
    // check hangul_state. If one is being composed, Backspace goes to the automaton; otherwise the
    // last stored character is removed. Left arrow acts the same way.
    const bool composing = keyboard == 3 ? sp > 0 : hangul_state >= 2;
    if (composing)
      hangul_automata(kBackspace, out);
    else if (strp > 0)
      TextStr[--strp] = 0;
    return;
  }
  if (plain == XK_F2 || (plain == XK_space && Shifted())) {
    Commit();
    if (state != ENGONLY) hangul_automata(kSwitchLanguage, out);
    // The switch has already committed the syllable above.
    temp_ch = 0;
    return;
  }
  if (IsIgnoredKey(plain)) return;
  // Keys without text, and keys whose text is not ASCII, are ignored.
  const auto first = static_cast<unsigned char>(text[0]);
  if (length <= 0 || first == 0 || first >= 0x80) return;
  const int produced = hangul_automata(first, out);
  // The automaton reports how many bytes it produced. One byte is stored as is. Two bytes form one
  // 16-bit code with the first byte high, so 0xB0, 0x41 gives 0xB041. A third byte is stored after
  // that as its own character.
  if (produced == 1) {
    Append(out[0]);
  } else if (produced >= 2) {
    Append(static_cast<unsigned short>(out[0] << 8 | out[1]));
    if (produced == 3) Append(out[2]);
  }
}

void OText::Handler() {
  switch (theEvent.type) {
    case Expose:
      if (theEvent.xexpose.count != 0) return;
      DrawFrame();
      // The first field takes the focus when it is first shown, and again on each later full
      // expose.
      if (_Container->_TextWindow[0] == this) FocusWindow(0, this);
      break;
    case ButtonPress: {
      OAppWin* c = _Container;
      for (int i = 0; i < c->total_text; ++i) {
        OText* field = c->_TextWindow[i];
        // Other focused fields lose the focus, committing their syllables, before this one takes
        // it.
        if (field->focus && field != this) FocusWindow(1, field);
      }
      Commit();
      SetEngState();
      FocusWindow(0, this);
      break;
    }
    case KeyPress:
      OnKeyPress();
      break;
    case KeyRelease:
      OnKeyRelease();
      break;
    default:
      return;
  }
  // The handlers above may have moved the focus elsewhere: this field is
  // redrawn either way, with or without its cursor.
  Redraw();
}
