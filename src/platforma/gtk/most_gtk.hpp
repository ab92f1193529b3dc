// The native side of the command bridge: what a window's web view is built
// with to offer the bridge, and the handling of each message (most_gtk.cpp;
// ShellGtk::sprava_mostu).
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "platforma/gtk/vlastne.hpp"

namespace platforma::gtk {

class OknoGtk;

// The content manager of the window's web view: the bridge's scripts, the
// page's own initialisation script (top frames, document start) and the
// message handler that hands messages to the shell.
Vlastne<WebKitUserContentManager> most_obsah_vytvor(OknoGtk& okno, const std::string& init_skript);

// Told of the window's page loads: a committed document gets a key of its
// own when it is on the app's origin (none otherwise), handed to the bridge
// in that document.
void most_nacitanie(OknoGtk& okno, WebKitLoadEvent udalost);

}  // namespace platforma::gtk
