// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QScreen>
#include <QTest>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include "ABOUT/about.h"
#include "ABOUT/logo.h"
#include "main/main.h"
#include "platform/message_display.h"
#include "tests/gui_support.h"
#include "tests/widget_suite.h"

class AboutBoxTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void layoutAndTexts();
    void firstShowingIsCentred();
    void closingInputs_data();
    void closingInputs();
    void escapeLeavesItOpen();
    void laterShowingsKeepThePlaceLeft();
    void logoDecodedOnceAndStretched();
    void aboutCommandShowsItModally();
    void pictureThatFailsToDecodeIsReportedOnce();
};

namespace {

// Shows the box modally, runs `input` on it once it is active with the focus in it, and returns
// the result it closed with.
int ShowAndDo(const std::function<void()>& input, TAboutBox* box = AboutBox) {
    gui::OnNextModal(QStringLiteral("the About box"), [input](QWidget*) { input(); });
    return box->ShowModal();
}

}  // namespace

void AboutBoxTest::initTestCase() {
    // Until the box is first shown only the logo's header has been read.
    QVERIFY(!AboutBox->ProgramIcon->Picture.Decoded());
    QCOMPARE(AboutBox->ProgramIcon->Picture.Width(), 385);
}

void AboutBoxTest::init() {
    QVERIFY(gui::ResetMainWindow());
}

void AboutBoxTest::layoutAndTexts() {
    QCOMPARE(AboutBox->Caption(), QStringLiteral("About"));
    QCOMPARE(AboutBox->minimumSize(), QSize(298, 213));
    QCOMPARE(AboutBox->maximumSize(), QSize(298, 213));
    QVERIFY(!(AboutBox->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(AboutBox->windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(AboutBox->Panel1->geometry(), QRect(8, 8, 281, 161));
    QCOMPARE(AboutBox->ProgramIcon->geometry(), QRect(8, 8, 60, 60));
    QCOMPARE(AboutBox->OKButton->geometry(), QRect(111, 180, 75, 25));
    QCOMPARE(AboutBox->OKButton->text(), QStringLiteral("OK"));
    QVERIFY(AboutBox->OKButton->isDefault());
    struct Expected {
        TLabel* label;
        QPoint place;
        const char* caption;
    };
    for (const Expected& e : {Expected{AboutBox->ProductName, {88, 16}, "Product Name"},
                              Expected{AboutBox->Label1, {176, 16}, "Tessarin"},
                              Expected{AboutBox->Version, {88, 40}, "Version"},
                              Expected{AboutBox->Label2, {176, 40}, "1.0.0"},
                              Expected{AboutBox->AuthorsLabel, {8, 80}, "Autors"},
                              Expected{AboutBox->Label3, {80, 80}, "Wendrel"},
                              Expected{AboutBox->Comments, {8, 104}, "Comments"}}) {
        QCOMPARE(e.label->pos(), e.place);
        QCOMPARE(e.label->text(), QString::fromUtf8(e.caption));
        QVERIFY2(e.label->width() >= e.label->fontMetrics().horizontalAdvance(e.label->text()),
                 e.caption);
    }
    QCOMPARE(AboutBox->Comments->height(), AboutBox->Comments->fontMetrics().height());

    // The OK button is the only control that takes the focus.
    for (QWidget* child : AboutBox->findChildren<QWidget*>()) {
        if (child != AboutBox->OKButton) QCOMPARE(child->focusPolicy(), Qt::NoFocus);
    }
}

void AboutBoxTest::firstShowingIsCentred() {
    // A box of its own, whatever the program's box has been through.
    TAboutBox box;
    QRect frame;
    ShowAndDo(
        [&] {
            frame = box.frameGeometry();
            box.OKButton->click();
        },
        &box);
    VERIFY_MODALS_MET();
    const QPoint centre = Form1->screen()->availableGeometry().center();
    // Within the frame's width, which the window system tells only once the box is shown.
    QVERIFY(qAbs(frame.center().x() - centre.x()) <= 4);
    QVERIFY(qAbs(frame.center().y() - centre.y()) <= 4);
}

void AboutBoxTest::closingInputs_data() {
    QTest::addColumn<int>("input");
    QTest::addColumn<int>("result");
    QTest::newRow("click on OK") << 0 << 1;
    QTest::newRow("Enter") << 1 << 1;
    QTest::newRow("Space on OK") << 2 << 1;
    QTest::newRow("close box") << 3 << 2;
    QTest::newRow("Tab, then Enter") << 4 << 1;
}

void AboutBoxTest::closingInputs() {
    QFETCH(int, input);
    QFETCH(int, result);
    bool focusOnOk = false;
    int closedWith = ShowAndDo([&] {
        // Keys go where the focus is, and only once it is there.
        focusOnOk = gui::HasFocus(AboutBox->OKButton);
        if (!focusOnOk) return;
        switch (input) {
            case 0:
                QTest::mouseClick(AboutBox->OKButton, Qt::LeftButton);
                break;
            case 1:
                QTest::keyClick(AboutBox->OKButton, Qt::Key_Return);
                break;
            case 2:
                QTest::keyClick(AboutBox->OKButton, Qt::Key_Space);
                break;
            case 3:
                AboutBox->close();
                break;
            case 4:
                // The button is the box's only control that takes the focus: Tab keeps it there.
                QTest::keyClick(AboutBox->OKButton, Qt::Key_Tab);
                if (gui::HasFocus(AboutBox->OKButton)) {
                    QTest::keyClick(AboutBox->OKButton, Qt::Key_Enter);
                }
                break;
        }
    });
    VERIFY_MODALS_MET();
    QVERIFY(focusOnOk);
    QCOMPARE(closedWith, result);
    QVERIFY(!AboutBox->isVisible());
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), static_cast<QWidget*>(Form1),
                              gui::kDeadlineMs);
}

void AboutBoxTest::escapeLeavesItOpen() {
    bool openAfterEscape = false;
    int closedWith = ShowAndDo([&] {
        if (!gui::HasFocus(AboutBox->OKButton)) return;
        QTest::keyClick(AboutBox->OKButton, Qt::Key_Escape);
        // Whatever the key would have set going, it has posted by now.
        QCoreApplication::sendPostedEvents();
        openAfterEscape = AboutBox->isVisible();
        AboutBox->OKButton->click();
    });
    VERIFY_MODALS_MET();
    QVERIFY(openAfterEscape);
    QCOMPARE(closedWith, 1);
}

void AboutBoxTest::laterShowingsKeepThePlaceLeft() {
    const QPoint moved(40, 50);
    QPoint shownAt;
    ShowAndDo([&] {
        AboutBox->move(moved);
        AboutBox->OKButton->click();
    });
    ShowAndDo([&] {
        shownAt = AboutBox->pos();
        AboutBox->OKButton->click();
    });
    VERIFY_MODALS_MET();
    QCOMPARE(shownAt, moved);
}

void AboutBoxTest::logoDecodedOnceAndStretched() {
    ShowAndDo([] { AboutBox->OKButton->click(); });
    QCOMPARE(AboutBox->ProgramIcon->Picture.DecodeCount(), 1);
    QImage shown;
    ShowAndDo([&] {
        shown = AboutBox->ProgramIcon->grab().toImage();
        AboutBox->OKButton->click();
    });
    VERIFY_MODALS_MET();
    QCOMPARE(AboutBox->ProgramIcon->Picture.DecodeCount(), 1);
    QCOMPARE(shown.size(), QSize(60, 60));
    // Corner to corner the logo's own colours: the picture fills the whole area.
    const QImage& logo = AboutBox->ProgramIcon->Picture.Bitmap();
    for (QPoint corner : {QPoint(0, 0), QPoint(59, 0), QPoint(0, 59), QPoint(59, 59)}) {
        QColor expected = logo.pixelColor(corner.x() * 384 / 59, corner.y() * 390 / 59);
        QColor actual = shown.pixelColor(corner);
        QVERIFY2(
            qAbs(actual.red() - expected.red()) < 12 && qAbs(actual.blue() - expected.blue()) < 12,
            qPrintable(actual.name() + " vs " + expected.name()));
    }
}

void AboutBoxTest::aboutCommandShowsItModally() {
    bool modal = false;
    gui::OnNextModal(QStringLiteral("the About box"), [&](QWidget* box) {
        modal = box == AboutBox && AboutBox->windowModality() == Qt::ApplicationModal;
        AboutBox->OKButton->click();
    });
    Form1->fAbout->trigger();
    VERIFY_MODALS_MET();
    QVERIFY(modal);
    QVERIFY(Form1->isVisible());
}

void AboutBoxTest::pictureThatFailsToDecodeIsReportedOnce() {
    // A picture whose quantisation tables are missing: its header reads, its pixels do not.
    QByteArray broken = LogoBytes();
    qsizetype table = broken.indexOf(QByteArray("\xFF\xDB", 2));
    broken[table + 1] = '\xFE';  // the table segment becomes a comment
    TForm box;
    TImage image(&box);
    image.Picture.LoadFromBytes(broken);
    image.Stretch = true;
    image.setGeometry(0, 0, 60, 60);
    QString message;
    int boxes = 0;
    gui::OnNextModal(
        QStringLiteral("the JPEG error box"),
        [&](QWidget* modal) {
            auto* error = qobject_cast<QMessageBox*>(modal);
            message = error->text();
            ++boxes;
            error->button(QMessageBox::Ok)->click();
        },
        "QMessageBox");
    box.show();
    VERIFY_MODALS_MET();
    // A second report would come as a message posted from the next paint: catch it unshown.
    platform::AnswerNextMessage([&](const platform::Message&) { ++boxes; });
    image.repaint();
    QCoreApplication::sendPostedEvents();
    platform::AnswerNextMessage(nullptr);
    QCOMPARE(message, QStringLiteral("JPEG error #%1.").arg(JERR_NO_QUANT_TABLE));
    QCOMPARE(boxes, 1);
    QVERIFY(box.isVisible());
}

WIDGET_SUITE_MAIN(AboutBoxTest)

#include "about_box_test.moc"
