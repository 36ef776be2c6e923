# Writes the bytes of the font file FONT into the C++ source OUTPUT as kLabelFont, so that every build of
# the renderer, the Windows one too, draws its labels with the same font and needs no font on the machine.
file(READ "${FONT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}"
  "// Made by embed_font.cmake from ${FONT_NAME}.\n"
  "extern const unsigned char kLabelFont[] = {${bytes}};\n")
