// The monitors as GDK knows them, in physical pixels.
#pragma once

#include <gtk/gtk.h>

#include <vector>

#include "platforma/shell.hpp"

namespace platforma::gtk {

MonitorOkien monitor_z_gdk(GdkMonitor* m);
// Every monitor of the default display; the first one is marked primary when
// the display names none.
std::vector<MonitorOkien> monitory_gdk();

}  // namespace platforma::gtk
