// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

// The bytes of the About box logo, a JPEG file built into the program.
QByteArray LogoBytes();
