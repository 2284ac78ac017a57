// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt_translation.h"

#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// Qt 6 moved the file kinds ("Folder", "Drive", ...) from the file dialog's context to the icon
// provider's, where most translations do not have them yet: they are looked up in the dialog's
// context as well.
class QtTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* source, const char* disambiguation,
                      int n) const override {
        QString text = QTranslator::translate(context, source, disambiguation, n);
        if (text.isEmpty() && qstrcmp(context, "QAbstractFileIconProvider") == 0) {
            text = QTranslator::translate("QFileDialog", source, disambiguation, n);
        }
        return text;
    }
};

}  // namespace

namespace platform {

bool LoadQtTranslation(QCoreApplication& application) {
    auto* translator = new QtTranslator(&application);
    if (!translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    // The program's own texts and fixed layout read left to right: a translation for a
    // right-to-left language would otherwise mirror every window.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    return true;
}

}  // namespace platform
