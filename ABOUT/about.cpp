// SPDX-License-Identifier: GPL-3.0-or-later
#include "ABOUT/about.h"

#include <QStringList>
#include <initializer_list>
#include <utility>

#include "ABOUT/logo.h"

TAboutBox* AboutBox = nullptr;

namespace {

// "Caption: value. Caption: value." of the rows of labels, a row without a value as its
// caption alone.
QString DescribeRows(std::initializer_list<std::pair<const TLabel*, const TLabel*>> rows) {
    QStringList sentences;
    for (const auto& [caption, value] : rows) {
        sentences << (value->text().isEmpty() ? caption->text()
                                              : caption->text() + ": " + value->text());
    }
    return sentences.join(". ") + ".";
}

}  // namespace

TAboutBox::TAboutBox() {
    setObjectName("AboutBox");
    SetCaption("About");
    setFont(DesignFont());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(Scaled(298), Scaled(213));
    SetCentredAtFirstShowing(true);

    Panel1 = Make<TPanel>("Panel1", this);
    Panel1->setGeometry(Scaled(QRect(8, 8, 281, 161)));
    Panel1->SetBevels(TPanel::Bevel::Lowered, TPanel::Bevel::Raised);

    ProgramIcon = Make<TImage>("ProgramIcon", Panel1);
    ProgramIcon->setGeometry(Scaled(QRect(8, 8, 60, 60)));
    ProgramIcon->Stretch = true;
    ProgramIcon->Picture.LoadFromBytes(LogoBytes());

    ProductName = AddLabel("ProductName", Panel1, {88, 16}, "Product Name");
    Label1 = AddLabel("Label1", Panel1, {176, 16}, "Tessarin");
    ProgramIcon->setAccessibleName(Label1->text());
    Version = AddLabel("Version", Panel1, {88, 40}, "Version");
    Label2 = AddLabel("Label2", Panel1, {176, 40}, "1.0.0");
    AuthorsLabel = AddLabel("AuthorsLabel", Panel1, {8, 80}, "Autors");
    Label3 = AddLabel("Label3", Panel1, {80, 80}, "Wendrel");
    Comments = AddLabel("Comments", Panel1, {8, 104}, "Comments");
    Comments->resize(Scaled(49), Comments->height());
    Comments->SetWordWrap(true);
    Label4 = AddLabel("Label4", Panel1, {80, 104}, QString());
    // The labels take no focus, so a screen reader would read none of them: the box's
    // description holds them, row by row, and is read when the box opens.
    setAccessibleDescription(DescribeRows(
        {{ProductName, Label1}, {Version, Label2}, {AuthorsLabel, Label3}, {Comments, Label4}}));

    OKButton = Make<TButton>("OKButton", this);
    OKButton->setText("OK");
    OKButton->setGeometry(Scaled(QRect(111, 180, 75, 25)));
    OKButton->setDefault(true);
    OKButton->SetModalResult(1);
    OKButton->setFocus();
}
