// What the person at the computer sees of a session: the session status the
// bar and the interface read, the one pending request to them with its
// one-shot answer, and the steps that change the status.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "jadro/aplikacia.hpp"

namespace plocha {

struct PlochaStav {
  std::string faza = "nic";  // "nic", "pripojeny" or "ziadost"
  std::string druh;          // "suhlas" or "pritomnost" while a request waits
  bool bez_obsluhy = false;
  bool trvaly = false;
  std::string technik;
  std::int64_t ziadost_do = 0;
  std::string udalost;
  std::int64_t udalost_at = 0;

  bool operator==(const PlochaStav&) const = default;
};

PlochaStav plocha_stav_kopia(jadro::Aplikacia& app);

// The receiving end of the answer to a request: yes, no, or the request was
// dropped without an answer.
class OdpovedObsluhy {
 public:
  // Nothing while the answer is still to come; false when the request was
  // dropped unanswered.
  std::optional<bool> vysledok();
  bool pripravena();

 private:
  friend class OdpovedOdosielac;
  std::mutex zamok_;
  std::optional<bool> hodnota_;
  bool zahodena_ = false;
};

// The sending end, kept by the pending request; dropping it unanswered ends
// the wait with no answer.
class OdpovedOdosielac {
 public:
  explicit OdpovedOdosielac(const std::shared_ptr<OdpovedObsluhy>& ciel) : ciel_(ciel) {}
  ~OdpovedOdosielac();
  OdpovedOdosielac(const OdpovedOdosielac&) = delete;
  OdpovedOdosielac& operator=(const OdpovedOdosielac&) = delete;
  // True when somebody still waited for the answer.
  bool posli(bool ok);

 private:
  std::weak_ptr<OdpovedObsluhy> ciel_;
  bool odoslana_ = false;
};

// Answers the pending request; true when one waited and its asker still
// listened.
bool ziadost_odpovedz(jadro::Aplikacia& app, bool ok);
// Where the request shown last stands: it waits for its answer, it was
// allowed, or neither (declined, dropped, or none was shown).
enum class StavZiadosti { caka, povolena, ina };
StavZiadosti ziadost_stav(jadro::Aplikacia& app);
// The session of the request allowed last ends once it is admitted (marked
// only while that request stands allowed); the mark is taken once, and is
// gone with a new request or the session's end.
void po_prijati_ukonci_oznac(jadro::Aplikacia& app);
bool po_prijati_ukonci_vezmi(jadro::Aplikacia& app);
// Shows a request ("suhlas" or "pritomnost") to the person; a request still
// pending is answered no first. It is answered no by itself after 60 s.
std::shared_ptr<OdpovedObsluhy> ziadost_posli(jadro::Aplikacia& app, const std::string& technik,
                                              const std::string& druh);
// Drops the pending request without an answer.
void ziadost_zrus(jadro::Aplikacia& app);

// The status shows the admitted technician (the ground decides the flags).
void stav_pripojeny(jadro::Aplikacia& app, const std::string& zaklad, const std::string& technik);
// A line about what the technician did.
void plocha_udalost_posli(jadro::Aplikacia& app, const std::string& text);
// A system notification titled "<product> — vzdialená podpora", shown from
// the main thread; one that cannot be shown is let go.
void oznamenie_ukaz(jadro::Aplikacia& app, const std::string& text);
// Everything back to "nic" (end of a session).
void stav_vynuluj(jadro::Aplikacia& app);

// Tells the windows to read the status again and the bar to show its phase.
void plocha_obnov(jadro::Aplikacia& app);

}  // namespace plocha
