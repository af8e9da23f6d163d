#pragma once

// Resource numbers shared by quellary.rc and the code that loads them.
#define QUELLARY_ICON 1
