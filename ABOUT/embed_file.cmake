# SPDX-License-Identifier: GPL-3.0-or-later
# Writes OUTPUT, a C++ source defining FUNCTION() that returns the bytes of INPUT.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" length)
math(EXPR size "${length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REGEX REPLACE "(([^,]*,){16})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}" "// Generated from ${INPUT}.\n#include <QByteArray>\n\nnamespace {\nconst char kBytes[${size}] = {\n    ${bytes}\n};\n}  // namespace\n\nQByteArray ${FUNCTION}() { return QByteArray::fromRawData(kBytes, sizeof kBytes); }\n")
