// The monitors of the display, in physical pixels.
#pragma once

#include <gtk/gtk.h>

#include <vector>

#include "platforma/shell.hpp"

namespace platforma::gtk {

MonitorOkien monitor_z_gdk(GdkMonitor* m);
// Every monitor of the default display: RandR's list of the X server (GDK's
// where it has none); the first one is marked primary when none is.
std::vector<MonitorOkien> monitory_gdk();

}  // namespace platforma::gtk
