// The reference beside the first screen: a minimal ncurses program that
// draws one line (the menu bar's text) and waits for a key.
#include <curses.h>

int main() {
    initscr();
    mvaddstr(0, 0, "   Select table   Print table   Quick calc   Custom table   File   Help   eXit");
    refresh();
    getch();
    endwin();
    return 0;
}
