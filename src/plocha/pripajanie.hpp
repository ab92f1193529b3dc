// The connect task of one session: keeps the computer awake, opens the
// session socket, runs the session loop on each connection, reconnects
// within fixed limits and gives the computer back at the end.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "jadro/aplikacia.hpp"
#include "plocha/plocha.hpp"

namespace plocha {

// The session address: with a support ID the support channel's, else the
// administration's.
std::string relacia_adresa_zostav(const std::string& api, const std::string& relacia,
                                  const std::optional<std::string>& podpora_id);

// Starts the keep-awake child unless one runs (true) or ends it (false). A
// child that cannot be started is no error.
void bdenie_nastav(jadro::Aplikacia& app, bool zapnut);
// The keep-awake child's process ID, 0 when none runs.
int bdenie_pid(jadro::Aplikacia& app);

// Lifts the kiosk lock for 3,660 s while a technician is admitted, or sets it
// back; updates the indicator and the menu item; journals.
void odomknutie_relacie_nastav(jadro::Aplikacia& app, bool pripojeny);

// Wakes one waiting support task.
void podpora_zobud(jadro::Aplikacia& app);

// The task body. `predchodca`, when given, is the end flag of the session
// this one replaced: the new one starts after that one's end sequence.
boost::asio::awaitable<void> plocha_pripajaj(jadro::Aplikacia& app, ParametreRelacie par,
                                             std::shared_ptr<Zastavenie> zastavenie,
                                             std::shared_ptr<std::atomic<bool>> skoncena,
                                             std::shared_ptr<std::atomic<bool>> predchodca);

}  // namespace plocha
