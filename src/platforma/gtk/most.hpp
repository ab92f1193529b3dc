// The command bridge's page side and its message envelopes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platforma::gtk {

// The script world the bridge lives in: the only world that sees the
// message handler.
inline constexpr const char* svet_mostu = "tellavora-most";
// The DOM events that carry requests from the page's shim to the bridge's
// world and answers back, and the bridge world's function that takes the
// key of the page load.
inline constexpr std::string_view udalost_ziadosti = "tellavora-ziadost";
inline constexpr std::string_view udalost_odpovede = "tellavora-odpoved";
inline constexpr std::string_view funkcia_kluca = "__tellavora_kluc__";

// The script that offers window.__TELLAVORA__ to app-origin top frames of
// the window with the label (the page's own world).
std::string most_skript(const std::string& label);

// The bridge itself, run in the world `svet_mostu` of app-origin top frames:
// it sends the shim's requests with the key of the page load.
std::string most_svet_skript();

// The script, run in the world `svet_mostu`, that gives the bridge the key
// of the page load it lives in.
std::string kluc_skript(const std::string& kluc);

// The script that hands an event to the listeners of an app-origin document.
std::string udalost_skript(std::string_view meno);

// The answers to the page: a value (JSON text) or the refusal sentence.
std::string obalka_uspech(const std::string& hodnota_json);
std::string obalka_odmietnutie(const std::string& veta);

// The grant a bridge operation needs ("listen" → "event:listen"); none for
// an unknown operation.
std::optional<std::string> operacia_opravnenie(std::string_view op);

}  // namespace platforma::gtk
