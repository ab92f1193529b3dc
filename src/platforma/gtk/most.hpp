// The command bridge's page side and its message envelopes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platforma::gtk {

// The script that offers window.__TELLAVORA__ to app-origin top frames of
// the window with the label.
std::string most_skript(const std::string& label);

// The script that hands an event to the listeners of an app-origin document.
std::string udalost_skript(std::string_view meno);

// The answers to the page: a value (JSON text) or the refusal sentence.
std::string obalka_uspech(const std::string& hodnota_json);
std::string obalka_odmietnutie(const std::string& veta);

// The grant a bridge operation needs ("listen" → "event:listen"); none for
// an unknown operation.
std::optional<std::string> operacia_opravnenie(std::string_view op);

}  // namespace platforma::gtk
