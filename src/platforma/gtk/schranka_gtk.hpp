// The system clipboard through GTK (the CLIPBOARD selection), plain text
// only. GTK is touched on the main thread only: each call hands its work
// there and waits, bounded, for the answer.
#pragma once

#include <chrono>
#include <memory>

#include "platforma/hlavne_vlakno.hpp"
#include "platforma/schranka.hpp"

namespace platforma::gtk {

// `limit`: how long a call waits for the main loop and the clipboard's owner.
std::shared_ptr<Schranka> schranka_vytvor(std::shared_ptr<HlavneVlakno> hlavne,
                                          std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace platforma::gtk
