// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>

namespace platform {

// Installs Qt's own translation for the user's locale (qtbase_<language> from Qt's translations
// folder), so that the texts Qt supplies, such as the file dialogs' and the edit boxes' context
// menus, are in the user's language. A locale Qt has no translation for keeps them in English.
// The windows stay left to right whatever the language. Returns whether a translation was found.
bool LoadQtTranslation(QCoreApplication& application);

}  // namespace platform
