#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

// A top-level window of the program. Places and sizes are given in pixels at 96 dpi and scale
// with the text height of the form's font on other resolutions.
class TForm : public QWidget {
  public:
    TForm();

    // The title bar shows exactly the caption: Qt's "[*]" placeholder is escaped.
    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);

    // Shows the form modally and returns when it is hidden again.
    int ShowModal();
    void SetModalResult(int result);
    int ModalResult() const { return modalResult_; }

    // Design pixels at 96 dpi to the pixels of this screen.
    int Scaled(int designed) const;
    QRect Scaled(const QRect& designed) const {
        return {Scaled(designed.x()), Scaled(designed.y()), Scaled(designed.width()),
                Scaled(designed.height())};
    }

    // The sans-serif face with an 11-pixel character height that the forms use.
    QFont DesignFont(bool bold = false) const;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    QString caption_;
    int modalResult_ = 0;
    bool inModalLoop_ = false;
};
