// The installer's Hangul input automaton (2-set and 3-set layouts).
// Program-wide state, as the text fields share one automaton.
#pragma once

extern int hangul_state;   // 0 English; 1 to 4 Hangul
extern int f, m, l;        // fields of the syllable being composed
extern int stack[10];      // undo history of that syllable
extern int sp;             // entries in stack
extern int pc;             // key of the last final typed (2-set)
extern unsigned short temp_ch;  // Johab code being composed, 0 when none
extern int keyboard;       // 2 or 3
extern int (*converter)(int f, int m, int l, unsigned char* out);

// One key press (8 backspace, -1 switch between Hangul and English).
// Writes at most 3 bytes into out; returns their count.
int hangul_automata(int key, unsigned char* out);
int ascii(int key, unsigned char* out);
int ascii3(int key, unsigned char* out);
void SetHanState();
void SetEngState();
void display_temp(int f, int m, int l);
int convert_3_to_johab(int f, int m, int l, unsigned char* out);
