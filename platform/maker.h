// The maker of the program as the help pages and the title screen name it.
// Vorna is a made-up company: its address and numbers belong to no one
// (555-01xx telephone numbers are kept for fiction).  Macros, so that the
// fixed page texts can be joined from them at compile time.
#pragma once

#define VORNA_NAME "Vorna Sensor Works"
#define VORNA_STREET "17 Lantern Quay"
#define VORNA_CITY "Nowhere Bay, ZZ 00000"
#define VORNA_NUMBER "(555) 010-4270"
#define VORNA_PHONE "Tel " VORNA_NUMBER
#define VORNA_FAX "Fax (555) 010-4271"
#define VORNA_PRODUCTS_1 "Platinum, copper and nickel RTD's,"
#define VORNA_PRODUCTS_2 "probes, assemblies and transmitters"
