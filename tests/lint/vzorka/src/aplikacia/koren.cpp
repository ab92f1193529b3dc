// The composition root may include every layer.
#include "platforma/gtk/gtk.hpp"
#include "plocha/plocha.hpp"
#include "tv_video.h"
