# Built-in trust anchors of the TLS clients: the public web roots of Debian's
# ca-certificates (the Mozilla list), compiled into the program so that the
# system's trust store is never consulted.
#
# Included from src/CMakeLists.txt after the library `tv_siet` exists; run
# with -P by the build itself to write the generated source.

if(CMAKE_SCRIPT_MODE_FILE)
  # Script mode: every *.crt of PRIECINOK, in name order -> VYSTUP (C++ source).
  file(GLOB _korene ${PRIECINOK}/*.crt)
  list(SORT _korene)
  set(_pem "")
  foreach(_f IN LISTS _korene)
    file(READ ${_f} _c)
    string(APPEND _pem "${_c}\n")
  endforeach()
  string(LENGTH "${_pem}" _dlzka)
  file(WRITE ${VYSTUP}.tmp "${_pem}")
  file(READ ${VYSTUP}.tmp _hex HEX)
  file(REMOVE ${VYSTUP}.tmp)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _pole "${_hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" _pole "${_pole}")
  file(WRITE ${VYSTUP}
    "// Generated at build time from the ca-certificates package; do not edit.\n"
    "#include <cstddef>\n"
    "namespace siet::detail {\n"
    "extern const unsigned char korene_pem[];\n"
    "extern const std::size_t korene_pem_dlzka;\n"
    "const unsigned char korene_pem[] = {\n${_pole}0x00};\n"
    "const std::size_t korene_pem_dlzka = sizeof(korene_pem) - 1;\n"
    "}  // namespace siet::detail\n")
  return()
endif()

set(TV_KORENE_PRIECINOK "/usr/share/ca-certificates/mozilla" CACHE PATH
    "Folder of the public web root certificates built into the program")
file(GLOB _tv_korene CONFIGURE_DEPENDS ${TV_KORENE_PRIECINOK}/*.crt)
list(SORT _tv_korene)
list(LENGTH _tv_korene _tv_korene_pocet)
if(_tv_korene_pocet EQUAL 0)
  message(FATAL_ERROR "No root certificates in ${TV_KORENE_PRIECINOK}: install ca-certificates")
endif()

set(_tv_korene_cpp ${CMAKE_BINARY_DIR}/generated/korene.cpp)
add_custom_command(
  OUTPUT ${_tv_korene_cpp}
  COMMAND ${CMAKE_COMMAND} -DPRIECINOK=${TV_KORENE_PRIECINOK} -DVYSTUP=${_tv_korene_cpp}
          -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS ${_tv_korene} ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Built-in trust anchors from ${TV_KORENE_PRIECINOK} (${_tv_korene_pocet} roots)"
  VERBATIM)
target_sources(tv_siet PRIVATE ${_tv_korene_cpp})

# The HTTP client of every subsystem (found in dependencies.cmake).
target_link_libraries(tv_siet PUBLIC PkgConfig::TV_CURL)
