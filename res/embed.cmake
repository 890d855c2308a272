# Writes a C++ source holding one file's bytes: cmake -DIN=file -DOUT=src -DSYMBOL=name -P embed.cmake
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" len)
math(EXPR size "${len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE ${OUT} "#include <cstddef>\nnamespace kiv_res {\nextern const unsigned char ${SYMBOL}[] = {\n${bytes}0};\nextern const size_t ${SYMBOL}_size = ${size};\n}\n")
