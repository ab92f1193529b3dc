// Address rules every connection to a server keeps, and the cleaning of
// server texts before they are journalled.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace siet {

// An API address without surrounding white space and every trailing "/".
std::string_view api_orez(std::string_view api_url);

// A socket address made from an API base: "https://" becomes "wss://" and
// "http://" becomes "ws://"; any other beginning stays (and fails in the
// WebSocket client). The base is trimmed again first.
std::string socket_adresa_zostav(std::string_view api_zaklad, std::string_view cesta);

// Whether a host (as written in an address) is this machine's loopback:
// 127.0.0.0/8, ::1 or "localhost". Plain http and ws go nowhere else.
bool miestny_hostitel_je(std::string_view hostitel);

// Whether an address is plain http or ws to a loopback host.
bool miestna_nesifrovana_adresa_je(std::string_view adresa);

// Test processes switch this on once at their start: every HTTP and
// WebSocket client then refuses any host outside this machine before it
// resolves or connects, so no test can reach a real server by mistake
// (the built-in default address included).
void len_tento_pocitac_nastav(bool zapnute);
// Whether a connection to the host may be made (always, unless the above).
bool hostitel_dovoleny(std::string_view hostitel);

// A web address (a page from the server or the settings, the page a web view
// shows, a backup's address) read the way a browser reads one typed into its
// address bar: blanks and control characters around it and every tab or line
// break in it dropped; the path, query and fragment percent-encoded by the
// URL standard's sets (upper-case hexadecimal, "%" and what is already
// encoded left alone); the host in lower case and, when it is not ASCII, in
// its IDNA (punycode) form; a default port, "." and ".." segments, an empty
// query and an empty fragment removed.
// An address needs a scheme and "//"; other schemes than http and https are
// read by the same rules. The value is immutable: every change makes a new,
// equally normalised address.
class Adresa {
 public:
  // The address, or nothing when the text is no absolute address.
  static std::optional<Adresa> citaj(std::string_view text);

  // The normalised address as a whole.
  const std::string& text() const { return text_; }
  // In lower case.
  const std::string& schema() const { return schema_; }
  // The normalised host (IPv6 in brackets); nothing for an address without
  // one ("file:///a").
  const std::optional<std::string>& hostitel() const { return hostitel_; }
  // Whether the host is an IPv4 or IPv6 address.
  bool hostitel_ip_je() const;
  // The percent-encoded path, "/" at least.
  const std::string& cesta() const { return cesta_; }
  bool dotaz_ma() const { return dotaz_.has_value(); }
  bool fragment_ma() const { return fragment_.has_value(); }

  // The address with another path (encoded as a path is) and without query.
  Adresa s_cestou_bez_dotazu(std::string_view cesta) const;
  Adresa bez_dotazu() const;
  Adresa bez_dotazu_a_fragmentu() const;
  // The address with the fragment (encoded as a fragment is).
  Adresa s_fragmentom(std::string_view fragment) const;
  // A reference (absolute, or relative like a "location" header) resolved
  // against this address; nothing when it cannot be read. A relative
  // reference is expected in ASCII, as a header gives it (libcurl encodes
  // other bytes of one itself, in small hexadecimal digits).
  std::optional<Adresa> vyries(std::string_view odkaz) const;

  // Whether it is plain http to a loopback host.
  bool miestna_nesifrovana_je() const;

 private:
  Adresa() = default;
  // From a libcurl URL handle that has read an address.
  static std::optional<Adresa> z_handle(void* handle);
  void zloz();

  std::string text_;
  std::string schema_;
  std::optional<std::string> hostitel_;
  std::string pred_cestou_;  // scheme and authority, as they stand in text_
  std::string cesta_;
  std::optional<std::string> dotaz_;
  std::optional<std::string> fragment_;
};

// A host name as an address gives it: ASCII letters in lower case, a name
// that is not ASCII in its IDNA (punycode) form; nothing when such a name
// is not a valid international domain name.
std::optional<std::string> hostitel_normalizuj(std::string_view hostitel);

// A server's text as it may stand in the journal: control characters
// (below 32 and 127 to 159) and Unicode format characters (bidirectional
// controls, zero-width characters and the rest of category Cf) dropped.
std::string riadiace_odstran(std::string_view text);

}  // namespace siet
