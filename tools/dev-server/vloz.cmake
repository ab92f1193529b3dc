# Run with -P by the build: writes the file SUBOR as a C++ source VYSTUP that
# defines `const unsigned char MENO[]` (its bytes, then a NUL) and
# `MENO_dlzka` (the file's length) in namespace devserver.
file(READ ${SUBOR} _hex HEX)
string(LENGTH "${_hex}" _dlzka)
math(EXPR _dlzka "${_dlzka} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _pole "${_hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" _pole "${_pole}")
file(WRITE ${VYSTUP}
  "// Generated at build time; do not edit.\n"
  "#include <cstddef>\n"
  "namespace devserver {\n"
  "extern const unsigned char ${MENO}[];\n"
  "extern const std::size_t ${MENO}_dlzka;\n"
  "const unsigned char ${MENO}[] = {\n${_pole}0x00};\n"
  "const std::size_t ${MENO}_dlzka = ${_dlzka};\n"
  "}  // namespace devserver\n")
