#include <QScrollArea>
#include <QVBoxLayout>

#include "main/initial_body.h"
#include "main/main.h"
#include "platform/ansi_codec.h"

TForm1* Form1 = nullptr;

namespace {

const QStringList kColourKeywords = {
    "Black",  "Maroon", "Green", "Olive",  "Navy", "Purple",  "Teal", "Gray",
    "Silver", "Red",    "Lime",  "Yellow", "Blue", "Fuchsia", "Aqua", "White",
};

template <class Control>
Control* Named(Control* control, const char* name) {
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

}  // namespace

TForm1::TForm1() {
    setObjectName("Form1");
    setFont(DesignFont());
    SetCaption(QString());

    Menu = Named(new TMainMenu(this), "Menu");
    N1 = new TMenuItem("N1", "Файл", this);
    Creates = new TMenuItem("Creates", "Создать", this);
    Opens = new TMenuItem("Opens", "Открыть", this);
    Saves = new TMenuItem("Saves", "Сохранить", this);
    Exit = new TMenuItem("Exit", "Выход", this);
    N2 = new TMenuItem("N2", "Справка", this);
    fAbout = new TMenuItem("fAbout", "About...", this);
    for (TMenuItem* item : {Creates, Opens, Saves, Exit}) N1->Add(item);
    N2->Add(fAbout);
    Menu->Add(N1);
    Menu->Add(N2);

    // The strip and the memo fill the client area; below the strip's height the window scrolls
    // vertically, and it never scrolls sideways.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(Menu);
    layout->setSizeConstraint(QLayout::SetNoConstraint);  // the window has no size limits
    auto* scroller = Named(new QScrollArea(this), "ClientArea");
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setWidgetResizable(true);
    scroller->setFocusPolicy(Qt::NoFocus);
    auto* client = new QWidget;
    client->setMinimumHeight(Scaled(49));
    auto* clientLayout = new QVBoxLayout(client);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(0);

    Panel1 = Named(new TPanel(client), "Panel1");
    Panel1->setFixedHeight(Scaled(49));
    Panel1->SetBevels(TPanel::Bevel::Raised, TPanel::Bevel::None);
    clientLayout->addWidget(Panel1);

    Label1 = AddLabel(Panel1, "Label1", 16, 16, "Заголовок", true);

    Title = Named(new TEdit(Panel1), "Title");
    Title->setGeometry(Scaled(QRect(88, 16, 121, 21)));
    Title->SetMaxLength(40);
    Title->setAccessibleName(Label1->text());
    Label1->setBuddy(Title);
    Title->OnKeyUp = [this] { TitleKeyUp(); };

    Label2 = AddLabel(Panel1, "Label2", 320, 16, "Цвет фона", true);

    Colors = Named(new TComboBox(Panel1), "Colors");
    Colors->setGeometry(Scaled(QRect(392, 16, 145, 21)));
    Colors->SetItems(kColourKeywords);
    Colors->setAccessibleName(Label2->text());
    Label2->setBuddy(Colors);

    Heads = Named(new TMemo(client), "Heads");
    Heads->setAccessibleName("Текст страницы");
    for (const QString& line : kInitialBodyLines) Heads->Lines.Add(platform::EncodeAnsi(line));
    Heads->setEnabled(false);
    clientLayout->addWidget(Heads, 1);

    scroller->setWidget(client);
    layout->addWidget(scroller);

    OpenDialog1 = new TOpenDialog("OpenDialog1", this);
    OpenDialog1->Filter = "HTML файлы|*.html|HTM файлы|*.htm|Все файлы|*";
    SaveDialog1 = new TSaveDialog("SaveDialog1", this);
    SaveDialog1->Filter = "HTML Файлы|*.html|HTM Файлы|*.htm|Все файлы|*";
    SaveDialog1->DefaultExt = ".html";

    Creates->OnClick = [this] { CreatesClick(); };
    Opens->OnClick = [this] { OpensClick(); };
    Saves->OnClick = [this] { SavesClick(); };
    Exit->OnClick = [this] { ExitClick(); };
    fAbout->OnClick = [this] { fAboutClick(); };

    setTabOrder(Title, Colors);
    setTabOrder(Colors, Heads);
    Title->setFocus();

    // The controls are laid out for a 565 x 339 client area below the menu bar; the window's
    // own size does not scale with the resolution.
    move(327, 105);
    resize(565, 339 + Menu->sizeHint().height());
}
