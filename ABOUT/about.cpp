#include "ABOUT/about.h"

#include "ABOUT/logo.h"

TAboutBox* AboutBox = nullptr;

TAboutBox::TAboutBox() {
    setObjectName("AboutBox");
    SetCaption("About");
    setFont(DesignFont());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(Scaled(298), Scaled(213));
    SetCentredAtFirstShowing(true);

    Panel1 = new TPanel(this);
    Panel1->setObjectName("Panel1");
    Panel1->setGeometry(Scaled(QRect(8, 8, 281, 161)));
    Panel1->SetBevels(TPanel::Bevel::Lowered, TPanel::Bevel::Raised);

    ProgramIcon = new TImage(Panel1);
    ProgramIcon->setObjectName("ProgramIcon");
    ProgramIcon->setGeometry(Scaled(QRect(8, 8, 60, 60)));
    ProgramIcon->Stretch = true;
    ProgramIcon->Picture.LoadFromBytes(LogoBytes());

    ProductName = AddLabel(Panel1, "ProductName", 88, 16, "Product Name");
    Label1 = AddLabel(Panel1, "Label1", 176, 16, "Tessarin");
    ProgramIcon->setAccessibleName(Label1->text());
    Version = AddLabel(Panel1, "Version", 88, 40, "Version");
    Label2 = AddLabel(Panel1, "Label2", 176, 40, "1.0.0");
    AuthorsLabel = AddLabel(Panel1, "AuthorsLabel", 8, 80, "Autors");
    Label3 = AddLabel(Panel1, "Label3", 80, 80, "Wendrel");
    Comments = AddLabel(Panel1, "Comments", 8, 104, "Comments");
    Comments->resize(Scaled(49), Comments->height());
    Comments->SetWordWrap(true);
    Label4 = AddLabel(Panel1, "Label4", 80, 104, QString());

    OKButton = new TButton(this);
    OKButton->setObjectName("OKButton");
    OKButton->setText("OK");
    OKButton->setGeometry(Scaled(QRect(111, 180, 75, 25)));
    OKButton->setDefault(true);
    OKButton->SetModalResult(1);
    OKButton->setFocus();
}
