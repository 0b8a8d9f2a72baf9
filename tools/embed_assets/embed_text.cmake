# Writes a .cpp defining tarnik::embedded::SYMBOL() with the bytes of IN, as hex so any
# content survives.
file(READ "${IN}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE "${OUT}" "#include <string_view>\nnamespace tarnik::embedded {\nstatic const char data_[] = {${bytes} 0};\nstd::string_view ${SYMBOL}() { return {data_, sizeof data_ - 1}; }\n}\n")
