// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <array>

// The instructions the body holds at start, one line each.
inline const std::array<QString, 5> kInitialBodyLines = {
    QStringLiteral("Внимание!!!"),
    QStringLiteral("Если вы начинаете работа с открытия старого файла, то не забудте удалить теги "
                   "от <HTML> до <BODY> "),
    QStringLiteral("и </BODY></HTML>."),
    QStringLiteral("Если этого не сделать, то при сохранении файла эти теги будут вставлены в "
                   "документ два раза."),
    QStringLiteral("Для начала работы выберите команду \"ФАЙЛ->СОЗДАТЬ\"."),
};
