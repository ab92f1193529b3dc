// A subsystem reaching the GTK shell.
#include "platforma/gtk/gtk.hpp"
