#pragma once

#include <QByteArray>

// The bytes of the About box logo, a JPEG file built into the program.
QByteArray LogoBytes();
