// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>
#include <utility>

#include "platform/label.h"

// A top-level window of the program. Places and sizes are given in pixels at 96 dpi and scale
// with the text height of the form's font on other resolutions.
class TForm : public QWidget {
    Q_OBJECT

public:
    TForm();

    // The title bar shows exactly the caption: Qt's "[*]" placeholder is escaped.
    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);

    // Shows the form modally and returns when it is hidden again, with the result it was
    // closed with: 1 for OK, 2 for cancel (the frame's close box). The first showing of a form
    // that asks for it is centred on the main window's screen; later ones keep its place.
    int ShowModal();
    void SetCentredAtFirstShowing(bool centred) { centreAtFirstShowing_ = centred; }
    void SetModalResult(int result);

    // Design pixels at 96 dpi to the pixels of this screen.
    int Scaled(int designed) const;
    QRect Scaled(const QRect& designed) const {
        return {Scaled(designed.x()), Scaled(designed.y()), Scaled(designed.width()),
                Scaled(designed.height())};
    }

    // The sans-serif face with an 11-pixel character height that the forms use.
    QFont DesignFont(bool bold = false) const;

    // Every control and component of a form is made by one of these, which give it its name
    // as Qt's object name (for tests and accessibility tools). Make passes the arguments to
    // the control's constructor; AddLabel places a label on `parent` at design pixels and sizes
    // it to its caption, in the form's face or its bold cut.
    template <class Control, class... Arguments>
    static Control* Make(const char* name, Arguments&&... arguments) {
        auto* control = new Control(std::forward<Arguments>(arguments)...);
        control->setObjectName(QString::fromLatin1(name));
        return control;
    }
    TLabel* AddLabel(const char* name, QWidget* parent, QPoint place, const QString& caption,
                     bool bold = false) const;

    // For tests: the result the form was last closed with.
    int ModalResult() const { return modalResult_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // Enter presses the form's default button, wherever the focus is.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CentreOnMainScreen();

    QString caption_;
    int modalResult_ = 0;
    bool centreAtFirstShowing_ = false;
    bool shownBefore_ = false;
};
