// SPDX-License-Identifier: GPL-3.0-or-later
#include <clocale>

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <cstring>
#include <map>
#include <string>

#include "main/main.h"
#include "tests/gui_support.h"
#include "tests/temp_folder.h"
#include "tests/widget_suite.h"

// The texts Qt supplies (the file dialogs, the edit boxes' context menus) in the user's
// language: the suite runs under a Russian locale, where they must be Russian, under C.UTF-8,
// where they stay in English, and under a Hebrew locale, where they are translated but the
// windows stay left to right. The program's own texts never change, and the dialogs' columns
// show their values whole.
class QtTranslationTest : public QObject {
    Q_OBJECT

public:
    enum class Language { Russian, English, Hebrew };
    explicit QtTranslationTest(Language language) : language_(language) {}

private slots:
    void initTestCase();
    void init();
    void fileDialogs_data();
    void fileDialogs();
    void contextMenus_data();
    void contextMenus();

private:
    // A text Qt supplies: Russian, exactly Qt's English source, or a translation of it.
    void CheckSupplied(const QString& shown, const QString& english) const;

    Language language_;
};

namespace {

bool IsRussian(const QString& text) {
    bool cyrillic = false;
    for (QChar c : text) {
        if (c.isLetter() && c.unicode() < 0x80) return false;
        cyrillic = cyrillic || (c.unicode() >= 0x400 && c.unicode() <= 0x4FF);
    }
    return cyrillic;
}

// An action's text without its shortcut.
QString Caption(const QAction* action) {
    return action->text().section(u'\t', 0, 0);
}

struct Shown {
    QString title, lookIn, fileName, fileType, accept, reject;
    QStringList headers, filters;
    QString folderKind;
    bool listed = false;
    bool cut = false;
    QString cutWhat;
};

// Reads what the open dialog shows once it has listed its folder, and whether any value of the
// size, kind or date columns, or a header, is cut off.
Shown Read(QFileDialog* dialog, const QString& listedFolder) {
    Shown shown;
    shown.title = dialog->windowTitle();
    shown.lookIn = dialog->findChild<QLabel*>("lookInLabel")->text();
    shown.fileName = dialog->findChild<QLabel*>("fileNameLabel")->text();
    shown.fileType = dialog->findChild<QLabel*>("fileTypeLabel")->text();
    auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
    for (QAbstractButton* button : buttons->buttons()) {
        if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
            shown.accept = button->text();
        if (buttons->buttonRole(button) == QDialogButtonBox::RejectRole)
            shown.reject = button->text();
    }
    auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
    for (int i = 0; i < types->count(); ++i) shown.filters.append(types->itemText(i));

    auto* view = dialog->findChild<QTreeView*>("treeView");
    QAbstractItemModel* model = view->model();
    const QModelIndex root = view->rootIndex();
    QHeaderView* header = view->header();
    for (int column = 0; column < header->count(); ++column) {
        shown.headers.append(model->headerData(column, Qt::Horizontal).toString());
    }
    // The listing, the rows' details and the columns fitted to them come in the background:
    // read them once the folder is listed with its kind and nothing is cut off, or as they
    // stand at the deadline. Both waits together stay within the modal wait's deadline.
    const auto readColumns = [&] {
        shown.cut = false;
        shown.cutWhat.clear();
        shown.folderKind.clear();
        for (int column = 1; column < header->count(); ++column) {
            if (header->sectionSizeHint(column) > header->sectionSize(column)) {
                shown.cut = true;
                shown.cutWhat += shown.headers[column] + u' ';
            }
            for (int row = 0; row < model->rowCount(root); ++row) {
                const QModelIndex cell = model->index(row, column, root);
                if (view->sizeHintForIndex(cell).width() > header->sectionSize(column)) {
                    shown.cut = true;
                    shown.cutWhat += cell.data().toString() + u' ';
                }
            }
        }
        if (view->horizontalScrollBar()->isVisible()) {
            shown.cut = true;
            shown.cutWhat += QStringLiteral("(scrolls sideways)");
        }
        for (int row = 0; row < model->rowCount(root); ++row) {
            const QModelIndex name = model->index(row, 0, root);
            if (name.data().toString() == listedFolder) {
                shown.folderKind = model->index(row, 2, root).data().toString();
            }
        }
        return !shown.cut && !shown.folderKind.isEmpty();
    };
    constexpr int kEachMs = gui::kDeadlineMs / 3;
    shown.listed = QTest::qWaitFor([&] { return model->rowCount(root) >= 3; }, kEachMs);
    // At the deadline the columns are read as they stand, for the checks to report.
    if (shown.listed) static_cast<void>(QTest::qWaitFor(readColumns, kEachMs));
    return shown;
}

}  // namespace

void QtTranslationTest::CheckSupplied(const QString& shown, const QString& english) const {
    switch (language_) {
        case Language::Russian:
            QVERIFY2(IsRussian(shown), qPrintable(shown + " is not Russian"));
            break;
        case Language::English:
            QCOMPARE(shown, english);
            break;
        case Language::Hebrew:
            QVERIFY2(!shown.isEmpty() && shown != english,
                     qPrintable(shown + " is not translated"));
            break;
    }
}

void QtTranslationTest::initTestCase() {
    switch (language_) {
        case Language::Russian:
            QCOMPARE(QLocale::system().name(), QStringLiteral("ru_RU"));
            // The set-up generates the locale; without it the C library falls back to "C".
            QVERIFY2(std::strcmp(std::setlocale(LC_MESSAGES, nullptr), "ru_RU.UTF-8") == 0,
                     "the ru_RU.UTF-8 locale is missing: run tools/install-deps.sh");
            break;
        case Language::English:
            QCOMPARE(QLocale::system().name(), QStringLiteral("C"));
            break;
        case Language::Hebrew:
            QCOMPARE(QLocale::system().name(), QStringLiteral("he_IL"));
            break;
    }
    QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    QCOMPARE(Form1->Menu->layoutDirection(), Qt::LeftToRight);
}

void QtTranslationTest::init() {
    QVERIFY(gui::ResetMainWindow());
}

void QtTranslationTest::fileDialogs_data() {
    QTest::addColumn<bool>("save");
    QTest::newRow("open") << false;
    QTest::newRow("save") << true;
}

void QtTranslationTest::fileDialogs() {
    QFETCH(bool, save);
    test_support::TempFolder folder;
    const QString base = QString::fromStdString(folder.Path().string());
    QVERIFY(QDir(base).mkdir(QStringLiteral("Документы")));
    QFile big(base + QStringLiteral("/страница.html"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    QVERIFY(big.resize(1000 * 1024 * 1024 + 1023 * 1024));
    big.close();
    test_support::WriteBytes(folder.File("index.html"), "<p>");

    TFileDialog* command = save ? static_cast<TFileDialog*>(Form1->SaveDialog1)
                                : static_cast<TFileDialog*>(Form1->OpenDialog1);
    command->FileName = base + QStringLiteral("/index.html");
    Shown shown;
    gui::OnNextModal(
        save ? QStringLiteral("the save dialog") : QStringLiteral("the open dialog"),
        [&](QWidget* dialog) {
            shown = Read(qobject_cast<QFileDialog*>(dialog), QStringLiteral("Документы"));
            gui::Cancel(dialog);
        },
        "QFileDialog");
    (save ? Form1->Saves : Form1->Opens)->trigger();
    VERIFY_MODALS_MET();
    command->FileName.clear();

    QVERIFY(shown.listed);
    CheckSupplied(shown.title, save ? "Save As" : "Open");
    CheckSupplied(shown.lookIn, "Look in:");
    CheckSupplied(shown.fileName, "File &name:");
    CheckSupplied(shown.fileType, "Files of type:");
    CheckSupplied(shown.accept, save ? "&Save" : "&Open");
    CheckSupplied(shown.reject, "Cancel");
    const QStringList headers = {"Name", "Size", "Type", "Date Modified"};
    QCOMPARE(shown.headers.size(), headers.size());
    for (int i = 0; i < headers.size(); ++i) CheckSupplied(shown.headers[i], headers[i]);
    CheckSupplied(shown.folderKind, "Folder");
    QVERIFY2(!shown.cut, qPrintable("cut off: " + shown.cutWhat));
    // The program's own filter names stay as they are.
    QCOMPARE(shown.filters, command->NameFilters());
}

void QtTranslationTest::contextMenus_data() {
    QTest::addColumn<QWidget*>("control");
    QTest::newRow("title box") << static_cast<QWidget*>(Form1->Title);
    QTest::newRow("colour box") << static_cast<QWidget*>(Form1->Colors->lineEdit());
    QTest::newRow("memo") << static_cast<QWidget*>(Form1->Heads->viewport());
}

void QtTranslationTest::contextMenus() {
    QFETCH(QWidget*, control);
    Form1->Heads->setEnabled(true);
    QVERIFY(gui::Focus(control));
    // A right click, as the window system reports it.
    const QPoint inside(5, 5);
    QContextMenuEvent click(QContextMenuEvent::Mouse, inside, control->mapToGlobal(inside));
    QApplication::sendEvent(control, &click);
    QMenu* menu = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr,
        gui::kDeadlineMs);
    QStringList captions;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator()) captions.append(Caption(action));
    }
    menu->close();
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activePopupWidget() == nullptr, gui::kDeadlineMs);
    QVERIFY(captions.size() >= 6);
    CheckSupplied(captions.first(), "&Undo");
    CheckSupplied(captions.last(), "Select All");
    for (const QString& caption : captions) {
        if (language_ == Language::Russian) {
            QVERIFY2(IsRussian(caption), qPrintable(caption + " is not Russian"));
        }
    }
}

// The first argument says which language the suite expects: "ru", "en" or "he".
int main(int argc, char** argv) {
    using Language = QtTranslationTest::Language;
    static const std::map<std::string, Language> kLanguages = {
        {"ru", Language::Russian}, {"en", Language::English}, {"he", Language::Hebrew}};
    Language language = Language::English;
    if (auto named = kLanguages.find(argc > 1 ? argv[1] : ""); named != kLanguages.end()) {
        language = named->second;
        argv[1] = argv[0];
        ++argv;
        --argc;
    }
    // Qt's file dialog keeps its column widths in the user's settings: start from none.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    return gui::RunWidgetSuite(argc, argv,
                               [&] { return std::make_unique<QtTranslationTest>(language); });
}

#include "qt_translation_test.moc"
