// SPDX-License-Identifier: GPL-3.0-or-later
#include <QScrollArea>
#include <QVBoxLayout>

#include "main/initial_body.h"
#include "main/main.h"
#include "platform/accessibility.h"
#include "platform/ansi_codec.h"
#include "platform/default_font.h"

TForm1* Form1 = nullptr;

namespace {

// The design, in pixels at 96 dpi: the controls are laid out for a client area of
// kClientSize below the menu bar, the strip across its top.
constexpr QPoint kPlace(327, 105);
constexpr QSize kClientSize(565, 339);
constexpr int kStripHeight = 49;
constexpr QPoint kTitleLabelPlace(16, 16);
constexpr QRect kTitleBox(88, 16, 121, 21);
constexpr QPoint kColourLabelPlace(320, 16);
constexpr QRect kColourBox(392, 16, 145, 21);
constexpr int kTitleMaxLength = 40;

// What a screen reader says besides the colour box's name and value.
const QString kColourHint = QStringLiteral(
    "Цвет можно выбрать из списка стрелками или ввести: название цвета HTML или #RRGGBB.");
// What the title box tells a screen reader of the body once the body is empty and editable.
const QString kEmptyBodyHint = QStringLiteral("Текст страницы пуст и доступен для редактирования.");

const QStringList kColourKeywords = {
    "Black",  "Maroon", "Green", "Olive",  "Navy", "Purple",  "Teal", "Gray",
    "Silver", "Red",    "Lime",  "Yellow", "Blue", "Fuchsia", "Aqua", "White",
};

void BuildMenu(TForm1& form) {
    form.Menu = TForm::Make<TMainMenu>("Menu", &form);
    form.N1 = TForm::Make<TMenuItem>("N1", "Файл", &form);
    form.Creates = TForm::Make<TMenuItem>("Creates", "Создать", &form);
    form.Opens = TForm::Make<TMenuItem>("Opens", "Открыть", &form);
    form.Saves = TForm::Make<TMenuItem>("Saves", "Сохранить", &form);
    form.Exit = TForm::Make<TMenuItem>("Exit", "Выход", &form);
    form.N2 = TForm::Make<TMenuItem>("N2", "Справка", &form);
    form.fAbout = TForm::Make<TMenuItem>("fAbout", "About...", &form);
    for (TMenuItem* item : {form.Creates, form.Opens, form.Saves, form.Exit}) form.N1->Add(item);
    form.N2->Add(form.fAbout);
    form.Menu->Add(form.N1);
    form.Menu->Add(form.N2);
}

// The client area below the menu bar, which the strip and the memo fill: below the strip's
// height the window scrolls vertically, and it never scrolls sideways. Returns the layout
// that stacks them.
QVBoxLayout* BuildClientArea(TForm1& form) {
    auto* layout = new QVBoxLayout(&form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(form.Menu);
    layout->setSizeConstraint(QLayout::SetNoConstraint);  // the window has no size limits
    auto* scroller = TForm::Make<QScrollArea>("ClientArea", &form);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setWidgetResizable(true);
    scroller->setFocusPolicy(Qt::NoFocus);
    // Laid out first at its designed size rather than a hidden widget's default one, which is
    // below the strip's height: the vertical scroll bar that size calls for would be shown in
    // the first frame and only then taken away, the body laid out and painted twice.
    scroller->resize(kClientSize);
    auto* client = new QWidget;
    client->setMinimumHeight(form.Scaled(kStripHeight));
    auto* clientLayout = new QVBoxLayout(client);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(0);
    scroller->setWidget(client);
    layout->addWidget(scroller);
    return clientLayout;
}

// Screen readers name the box by its label, and the label's mnemonic focuses it.
void NameAfterLabel(QWidget* box, QLabel* label) {
    box->setAccessibleName(label->text());
    label->setBuddy(box);
}

// The strip at the top: the title box and the background colour box, each with its label.
void BuildStrip(TForm1& form, QVBoxLayout* client) {
    form.Panel1 = TForm::Make<TPanel>("Panel1", client->parentWidget());
    form.Panel1->setFixedHeight(form.Scaled(kStripHeight));
    form.Panel1->SetBevels(TPanel::Bevel::Raised, TPanel::Bevel::None);
    client->addWidget(form.Panel1);

    form.Label1 = form.AddLabel("Label1", form.Panel1, kTitleLabelPlace, "Заголовок", true);

    form.Title = TForm::Make<TEdit>("Title", form.Panel1);
    form.Title->setGeometry(form.Scaled(kTitleBox));
    form.Title->SetMaxLength(kTitleMaxLength);
    NameAfterLabel(form.Title, form.Label1);

    form.Label2 = form.AddLabel("Label2", form.Panel1, kColourLabelPlace, "Цвет фона", true);

    form.Colors = TForm::Make<TComboBox>("Colors", form.Panel1);
    form.Colors->setGeometry(form.Scaled(kColourBox));
    form.Colors->SetItems(kColourKeywords);
    NameAfterLabel(form.Colors, form.Label2);
    form.Colors->setAccessibleDescription(kColourHint);
}

// The page body below the strip, holding the instructions and disabled until a command.
void BuildBody(TForm1& form, QVBoxLayout* client) {
    form.Heads = TForm::Make<TMemo>("Heads", client->parentWidget());
    form.Heads->setAccessibleName("Текст страницы");
    for (const QString& line : kInitialBodyLines) form.Heads->Lines.Add(platform::EncodeAnsi(line));
    form.Heads->setEnabled(false);
    client->addWidget(form.Heads, 1);
}

// The title box has the focus at start and after each menu command, while the disabled body
// can take none: its description tells a screen reader what the body holds. At start the
// instructions are read in full, once, and then only their last line, which names the first
// step; once the body is empty and editable, that it is.
void DescribeBodyOnTitle(TForm1& form) {
    const QString instructions = form.Heads->toPlainText();
    const int instructionBlocks = form.Heads->blockCount();
    auto describe = [&form, instructions, instructionBlocks] {
        QString description;
        if (!form.Heads->isEnabled()) {
            // The block count first: a long body is not compared.
            if (form.Heads->blockCount() == instructionBlocks &&
                form.Heads->toPlainText() == instructions) {
                description = kInitialBodyLines.back();
            }
        } else if (form.Heads->Store().Size() == 0) {
            description = kEmptyBodyHint;
        }
        platform::SetDescription(*form.Title, description);
    };
    QObject::connect(form.Heads, &TMemo::EnabledChanged, form.Title, describe);
    QObject::connect(form.Heads, &TMemo::textChanged, form.Title, describe);
    describe();
    platform::TellOnce(*form.Title, instructions.simplified());
}

void BuildDialogs(TForm1& form) {
    form.OpenDialog1 = TForm::Make<TOpenDialog>("OpenDialog1", &form);
    form.OpenDialog1->Filter = "HTML файлы|*.html|HTM файлы|*.htm|Все файлы|*";
    form.SaveDialog1 = TForm::Make<TSaveDialog>("SaveDialog1", &form);
    form.SaveDialog1->Filter = "HTML Файлы|*.html|HTM Файлы|*.htm|Все файлы|*";
    form.SaveDialog1->DefaultExt = ".html";
}

void BindHandlers(TForm1& form) {
    form.Title->OnKeyUp = [&form] { form.TitleKeyUp(); };
    form.Creates->OnClick = [&form] { form.CreatesClick(); };
    form.Opens->OnClick = [&form] { form.OpensClick(); };
    form.Saves->OnClick = [&form] { form.SavesClick(); };
    form.Exit->OnClick = [&form] { form.ExitClick(); };
    form.fAbout->OnClick = [&form] { form.fAboutClick(); };
}

// The tab order, the focus at start, and the window's place and size, which do not scale with
// the resolution.
void PlaceAndOrder(TForm1& form) {
    QWidget::setTabOrder(form.Title, form.Colors);
    QWidget::setTabOrder(form.Colors, form.Heads);
    form.Title->setFocus();
    form.move(kPlace);
    form.resize(kClientSize.width(), kClientSize.height() + form.Menu->sizeHint().height());
}

}  // namespace

TForm1::TForm1() {
    setObjectName("Form1");
    setFont(DesignFont());
    const platform::DefaultFontWhileBuilding building(font());
    SetCaption(QString());

    BuildMenu(*this);
    QVBoxLayout* client = BuildClientArea(*this);
    BuildStrip(*this, client);
    BuildBody(*this, client);
    DescribeBodyOnTitle(*this);
    BuildDialogs(*this);
    BindHandlers(*this);
    PlaceAndOrder(*this);
}
