# Build settings of the client. Every value here is compiled into the program
# through the generated header konfig.hpp. Each is a cache variable, so a
# build may set its own at configure time (cmake -DTV_AKTUALIZACIE_KLUC=...);
# a value given that way is kept until it is changed again.

set(TV_PRODUKT "Dorventis" CACHE STRING "")
set(TV_VERZIA "0.8.4" CACHE STRING "")
set(TV_IDENTIFIKATOR "com.tellavora.brivalume" CACHE STRING "")

# The administration and support API used when the setting api_url is empty
# (https, no trailing "/").
set(TV_API_PREDVOLENA "https://api.tellavora.sk" CACHE STRING "")

# The customer portal named in the pairing instruction.
set(TV_PORTAL_ADRESA "portal.tellavora.sk" CACHE STRING "")

# The update server (https, no trailing "/"): its manifests lie below
# "/aktualizacie/klient" ("latest.json", "test/latest.json"). And the minisign
# public key (Base64 of the whole key file) that every downloaded archive must
# be signed with.
set(TV_AKTUALIZACIE_SERVER "https://aktualizacie.tellavora.sk" CACHE STRING "")
set(TV_AKTUALIZACIE_KLUC "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQzUzQjJBNjRBMzdEMUQ1RQpSV1JlSFgyalpDbzd4VHZJRjR6ejdtaEJUaWpNOXp4RVhNT3Z6WjF6cTFkb0V6bDdZSUt0cHNzTQo=" CACHE STRING "")

# Bounds of an unpacked update archive: the bytes of all its files together
# and the number of its entries; a larger archive is refused before anything
# of it is written. About four times the program folder that scripts/balik
# packs (a RelWithDebInfo build: 3 entries, 165 MB).
set(TV_BALIK_MAX_ROZBALENY "671088640" CACHE STRING "")
set(TV_BALIK_MAX_POLOZIEK "16" CACHE STRING "")

# The product's download page, without scheme, named when an installation
# failed.
set(TV_STIAHNUT_ADRESA "tellavora.sk/stiahnut" CACHE STRING "")

# The shown name of the attendance brand (16 characters).
set(TV_ZNACKA_DOCHADZKA "Dorsavita Klient" CACHE STRING "")

# The outside sign-in service the attendance site sends its users to: a page
# of a host ending with this, shown while the content is the terminal, means
# the terminal lost its sign-in.
set(TV_PRIHLASOVACIA_SLUZBA "prihlasenie.tellavora.sk" CACHE STRING "")

# The settings PIN that holds while no PIN of its own was set: four digits.
set(TV_PIN_PREDVOLENY "1234" CACHE STRING "")

# TLS key-exchange groups, in order of preference. A group this OpenSSL does not
# know is left out of the list when the client starts. The strict configuration
# offers only one group: the first of its list that OpenSSL knows.
set(TV_TLS_SKUPINY "X25519MLKEM768:X25519" CACHE STRING "")
set(TV_TLS_SKUPINY_SIROKE "X25519MLKEM768:X25519:P-256:P-384" CACHE STRING "")

# A public DNS resolver (IPv4). The device learns its own address by letting
# the system choose the route towards it; nothing is ever sent to it.
set(TV_DNS_RESOLVER "1.1.1.1" CACHE STRING "")
