// The app's own origin, served from the embedded files of the interface.
#include "platforma/gtk/aktiva.hpp"
#include "platforma/gtk/shell_gtk.hpp"

namespace platforma::gtk {

void ShellGtk::schema_registruj() {
  // Registered as secure and CORS-enabled so module scripts load with
  // `crossorigin`, as local so that pages of other schemes can neither load
  // nor link it, and as display-isolated so that no other scheme can frame it.
  const std::string schema(schema_aplikacie);
  webkit_web_context_register_uri_scheme(
      kontext_.get(), schema.c_str(),
      [](WebKitURISchemeRequest* r, gpointer d) { static_cast<ShellGtk*>(d)->schema_obsluz(r); }, this, nullptr);
  WebKitSecurityManager* bezpecnost = webkit_web_context_get_security_manager(kontext_.get());
  webkit_security_manager_register_uri_scheme_as_secure(bezpecnost, schema.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(bezpecnost, schema.c_str());
  webkit_security_manager_register_uri_scheme_as_local(bezpecnost, schema.c_str());
  webkit_security_manager_register_uri_scheme_as_display_isolated(bezpecnost, schema.c_str());
}

void ShellGtk::schema_obsluz(WebKitURISchemeRequest* ziadost) {
  const char* uri = webkit_uri_scheme_request_get_uri(ziadost);
  const char* cesta = webkit_uri_scheme_request_get_path(ziadost);
  const std::string* obsah = nullptr;
  const Aktivum* aktivum = nullptr;
  if (uri && povod_aplikacie_je(uri) && cesta) {
    std::string p = *cesta ? cesta : "/";
    if (p == "/") p = "/index.html";
    obsah = aktivum_obsah(aktiva_rozhrania(), p);
    for (const auto& a : aktiva_rozhrania()) {
      if (a.cesta == p) aktivum = &a;
    }
  }
  if (!obsah || !aktivum) {
    const auto chyba = prevezmi(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found"));
    webkit_uri_scheme_request_finish_error(ziadost, chyba.get());
    return;
  }
  // The bytes live as long as the process.
  const auto prud =
      prevezmi(g_memory_input_stream_new_from_data(obsah->data(), static_cast<gssize>(obsah->size()), nullptr));
  const auto odpoved = prevezmi(webkit_uri_scheme_response_new(prud.get(), static_cast<gint64>(obsah->size())));
  const std::string typ(aktivum->typ);
  webkit_uri_scheme_response_set_content_type(odpoved.get(), typ.c_str());
  webkit_uri_scheme_response_set_status(odpoved.get(), 200, "OK");
  // Module scripts and style sheets are fetched in CORS mode: they may be
  // read by the app's own origin only.
  SoupMessageHeaders* hlavicky = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  const std::string povod(povod_aplikacie);
  soup_message_headers_append(hlavicky, "Access-Control-Allow-Origin", povod.c_str());
  soup_message_headers_append(hlavicky, "Content-Type", typ.c_str());
  // The response takes the headers over.
  webkit_uri_scheme_response_set_http_headers(odpoved.get(), hlavicky);
  webkit_uri_scheme_request_finish_with_response(ziadost, odpoved.get());
}

}  // namespace platforma::gtk
