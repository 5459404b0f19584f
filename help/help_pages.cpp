/*
 * Holds the fixed text that the help viewer draws: a window subtitle, a list of topic names and
 * one page of text for each topic. It has no functions; the three constants are read by rthelp,
 * which prints the list once and then, on each pass of its loop, clears the page area and prints
 * the page whose index is the current topic. The row of a name in the list is therefore the index
 * of its page, and the two must be edited together. Address, telephone and version strings come
 * from macros and are joined into the text by the compiler.
 */
#include "help/help_pages.h"

#include "platform/maker.h"
#include "platform/cp437.h"
#include "platform/version.h"

namespace resitab {

// The pieces are joined by the compiler into one literal before the _cp437 suffix is applied, so
// the suffix on the last piece covers the whole string, the middle dot included. This works only
// while both macros expand to plain string literals. A change in the length of either macro
// changes the width of the subtitle, which the header gives as 37 characters, and it has to fit
// the help window's frame, drawn from column 16 to column 80.
const char* const help_subtitle = " " VORNA_NAME " · " VORNA_NUMBER " "_cp437;

// Indented names are subtopics to the eye only; they count as rows like the others, so "  to
// disk", the fifth line, is index 4 and opens help_pages[4]. The window in rthelp runs from row 2
// to row 16, which leaves rows 3 to 15 inside its frame, just enough for these thirteen lines. The
// longest names take 12 characters, indent included, within the width of 13 passed to select. A
// new topic thus needs a line here, a page at the same position below, a larger help_topics, one
// more filler in rthelp's choice array and a taller window.
const char* const help_topic_list =
    "Introduction\nSelect table\nPrint\n  to printer\n  to disk\nQuick calc\nCustom table\n  CVD\n  ITS-90\nFile\n"
    "About Vorna\nVorna RTD's\nCopyright\n";

// A comma ends each page, and the literals between two commas merge into one string. Dropping a
// comma would join two pages, move the later ones up an index and leave the last pointer null
// without a compile error, while an extra page is refused by the array's size. Pages with
// characters such as Ω or ° need the _cp437 suffix, as each is one byte in CP437 but more in
// UTF-8; the others are written in ASCII. The fullest pages, 1 and 7, have 19 lines, so with the
// empty line after the last feed they fill all 20 rows.
const char* const help_pages[help_topics] = {
    // 0 Introduction
    " Resitab calculates, displays, and prints resistance/\n"
    " temperature table for resistance temperature detectors\n"
    " (RTD's).  It is distributed by:\n"
    " \n"
    "    " VORNA_NAME "\n"
    "    " VORNA_STREET "\n"
    "    " VORNA_CITY "\n"
    "    " VORNA_PHONE "\n"
    "    " VORNA_FAX "\n"
    " \n"
    " {Using the program:}\n"
    " \n"
    " Press the highlighted letter for menus.  Use the bar to\n"
    " select, then press Return.  Press Escape to exit menus.\n",

    // 1 Select table
    " Use the Select function to choose the RTD table.  The code at\n"
    " the left of each row is the part-number code of the sensor;\n"
    " P1, for example, is a 100 Ω platinum RTD to IEC 751 (1983).\n"
    " \n"
    " There are more choices than shown on the screen.  Press Down\n"
    " when at the bottom of the window to see more tables.\n"
    " \n"
    " TCR is the temperature coefficient of resistance in Ω/Ω/°C. \n"
    " It is the average resistance change per degree from 0 to\n"
    " 100°C, divided by the resistance at 0°C.\n"
    " \n"
    " The message bar at the bottom of the screen shows information\n"
    " for tables, including the Vorna table number where\n"
    " there is one.\n"
    " \n"
    " {Platinum curves}: P1, P2, P5 and P10 follow DIN 43760 / IEC\n"
    " 751 (1983), alpha 0.00385.  PE1, PE2, PE5 and PEK follow IEC\n"
    " 60751:2008 / ASTM E1137, alpha 0.00385055, the curve around\n"
    " which the tolerance classes AA to C and ASTM A, B are defined.\n"_cp437,

    // 2 Print
    " The Print function lets you select table parameters and print\n"
    " to the screen, printer, or disk.  The table automatically\n"
    " prints to the screen after exiting menus.\n"
    " \n"
    " Options include:\n"
    " \n"
    " {Units}: Select °F or °C.\n"
    " \n"
    " {Increment}: Set the increments of the left hand column of the\n"
    " table, whether °C, °F, or Ω. \n"
    " \n"
    " {Range}: Set the minimum and maximum values to print. \n"
    " Selecting a new table resets the range to the highest and\n"
    " lowest allowable values.\n"
    " \n"
    " {Type}: Tables normally show temperature on the left,\n"
    " resistance on the right.  If you want to convert resistance to\n"
    " temperature, you can print resistance on the left for easier\n"
    " look up.\n"_cp437,

    // 3 to printer
    " The Print to Printer function lets you output the table to a\n"
    " printer.  You can change the number of columns and lines to\n"
    " match your printer settings.  For example, if the printer is\n"
    " set to condensed print (17 characters per inch) at a width of\n"
    " 8 inches, set Characters per Line to 132 to print more\n"
    " columns on the page.\n"
    " \n"
    " Changing paper type to single sheet causes printing to pause\n"
    " between pages.\n",

    // 4 to disk
    " Print to Disk sends the table to a disk file for input to a\n"
    " word processor or separate program.  You can choose file name\n"
    " and path.  Files end in .RTD.\n"
    " \n"
    " Options for table format are:\n"
    " \n"
    " {Printer}: The table is sent to the disk exactly as it would\n"
    " go to the printer, including form feed characters.  You can\n"
    " read this file into a word processor to add further\n"
    " formatting.\n"
    " \n"
    " {Single column}: This prints the table as a single column. \n"
    " Use this format to input the table to programs, or to word\n"
    " processors with column features.\n",

    // 5 Quick calc
    " Quick Calc lets you quickly convert resistance to temperature\n"
    " or vice versa.  Just enter the known value on the appropriate\n"
    " line; the other value appears.\n",

    // 6 Custom table
    " Custom Table configures tables to the characteristics of\n"
    " individual RTD's, rather than nominal curves.  There are two\n"
    " options:\n"
    " \n"
    " {R0}:  This changes the ice point resistance of the current\n"
    " table.  If the table uses the ITS-90 equations (see ITS\n"
    " below), R0 is the resistance at the triple point of water\n"
    " (0.01°C).\n"
    " \n"
    " {Coefficients}:  Custom coefficients alter the curve of the\n"
    " table by using special equations.  The two types of equation\n"
    " are Callendar-Van Dusen and ITS-90, both described below.\n"_cp437,

    // 7 CVD
    " The Callendar-Van Dusen equation is used to generate most\n"
    " standard Vorna platinum curves, plus the curves in DIN 43760\n"
    " and IEC 751.  The equation is:\n"
    " \n"
    "     T>=0: R = R0[1 + AT + BT^2]\n"
    "     T< 0: R = R0[1 + AT + BT^2 + CT^3(T - 100)] \n"
    " \n"
    "     R  = Resistance at temperature T (°C)\n"
    "     R0 = Ice point resistance\n"
    " \n"
    " You may encounter coefficients expressed as α, ß, and δ\n"
    " (alpha, beta, and delta).  To convert:\n"
    "   \n"
    "   A = α(1 + δ/100)\n"
    "   B = -αδ/10^4\n"
    "   C = -αß/10^8\n"
    " \n"
    " The P codes follow DIN 43760 / IEC 751 (1983), alpha 0.00385;\n"
    " the PE codes IEC 60751:2008 / ASTM E1137, alpha 0.00385055.\n"_cp437,

    // 8 ITS-90
    " The International Temperature Scale of 1990 (ITS-90) defines\n"
    " both a reference equation for platinum RTD's and deviation\n"
    " functions to compensate for individual thermometers.  Table\n"
    " PIS under Select Table gives the reference function itself.\n"
    " \n"
    " Vorna supplies coefficients A4, B4, A8, and B8 for ITS\n"
    " deviation functions 4 and 8.  These cover the range -189 to\n"
    " 500°C.\n"
    " \n"
    " With ITS equations (table PIS or custom table PIX), R0 is the\n"
    " {resistance at the triple point of water (0.01°C)}, not R0°C.\n"_cp437,

    // 9 File
    " The File function saves all table parameters to disk,\n"
    " including custom coefficients if present.  Files end with\n"
    " .TBL.\n"
    " \n"
    " A table file named after the program's name on the command\n"
    " line is loaded at start-up, for example: resitab CUSTOM.TBL\n"
    " Be sure to include the .TBL extension.\n",

    // 10 About Vorna
    " {" VORNA_NAME "} designs and builds resistance temperature\n"
    " detectors for industry, laboratories and building services.\n"
    " Every sensor is made to a published curve or to one measured\n"
    " for it alone, and can be supplied with its own coefficients.\n"
    " \n"
    " Our engineers will help you choose the element, the sheath\n"
    " and the connection that suit your process, and will check\n"
    " a table made with Resitab against your calibration.\n"
    " \n"
    " {Address:}\n"
    "    " VORNA_NAME "\n"
    "    " VORNA_STREET "\n"
    "    " VORNA_CITY "\n"
    "    " VORNA_PHONE "\n"
    "    " VORNA_FAX "\n",

    // 11 Vorna RTD's
    " {Platinum elements}: 100, 200, 500 and 1000 Ω, wire-wound or\n"
    " thin film, TCR 0.00385 to 0.003923, -200 to 850°C.\n"
    " \n"
    " {Reference thermometers}: 25.5 and 100 Ω, calibrated on\n"
    " ITS-90 with deviation coefficients for functions 4 and 8.\n"
    " \n"
    " {Copper elements}: 10 and 100 Ω for motor and generator\n"
    " windings and bearings.\n"
    " \n"
    " {Nickel and nickel-iron}: 100 to 2000 Ω for heating,\n"
    " ventilation and building control.\n"
    " \n"
    " {Assemblies}: sheathed probes, surface sensors, thermowells\n"
    " and transmitters, made to order with any of the elements.\n"
    " \n"
    " Ask for a data sheet for each range.\n"_cp437,

    // 12 Copyright
    " Resitab RTD tables, version " RESITAB_VERSION "\n"
    " Copyright (C) " VORNA_NAME ".  All rights reserved.\n"
    " \n"
    " You may copy Resitab and give it away freely, provided it is\n"
    " copied whole and unchanged and no charge is made for it.\n"
    " The tables it calculates may be used without restriction.\n"
    " \n"
    " Please report errors to " VORNA_NAME " at the\n"
    " address on the About Vorna page.\n",
};

} // namespace resitab
