// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/gui_support.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QStringEncoder>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "main/main.h"
#include "platform/message_display.h"

namespace gui {

std::string Cp1251(const QString& text) {
    QStringEncoder encoder("windows-1251");
    return QByteArray(encoder.encode(text)).toStdString();
}

std::function<void(QFileDialog&)> Choosing(const QString& path) {
    return [path](QFileDialog& dialog) {
        // The dialog goes only to a folder that exists and takes a name in a missing one as
        // relative to where it is: start from the nearest folder that exists, as a user typing
        // the path there would.
        QString folder = QFileInfo(path).absolutePath();
        while (!QFileInfo::exists(folder)) folder = QFileInfo(folder).absolutePath();
        dialog.setDirectory(folder);
        dialog.selectFile(path);
        // What its Open or Save button does, the dialog's own checks included.
        static_cast<QDialog&>(dialog).accept();
    };
}

void Cancelling(QFileDialog& dialog) {
    dialog.reject();
}

QString RunWithFile(QAction* command, const QString& path, QWidget* window) {
    TFileDialog* dialog = command == Form1->Opens ? static_cast<TFileDialog*>(Form1->OpenDialog1)
                                                  : static_cast<TFileDialog*>(Form1->SaveDialog1);
    QString message;
    platform::AnswerNextMessage([&](const platform::Message& shown) { message = shown.text; });
    dialog->AnswerNext(Choosing(path));
    command->trigger();
    platform::AnswerNextMessage(nullptr);
    dialog->AnswerNext(nullptr);
    // A window left inactive fails the caller's next check on it.
    static_cast<void>(Activate(window));
    return message;
}

namespace {

constexpr int kTickMs = 10;

QStringList misses;

// The modal window is shown, active, and its focus is where it put it: input reaches it.
bool ReadyForInput(QWidget* modal) {
    QWidget* focus = modal->focusWidget();
    return modal->isActiveWindow() && (focus == nullptr || QApplication::focusWidget() == focus);
}

// One armed wait. It waits for its modal window, runs the test's action on it, and watches the
// window close; past the deadline it records the miss and closes modal windows until the test
// function ends or the deadline passes again.
class ModalWait : public QObject {
public:
    ModalWait(QString awaited, std::function<void(QWidget*)> action, const char* kind,
              int timeoutMs)
        : QObject(qApp),
          awaited_(std::move(awaited)),
          action_(std::move(action)),
          kind_(kind),
          timeoutMs_(timeoutMs),
          deadline_(timeoutMs),
          armedOver_(QApplication::activeModalWidget()) {
        connect(&timer_, &QTimer::timeout, this, &ModalWait::Tick);
        timer_.start(kTickMs);
    }

    bool Settled() const { return stage_ == Stage::Closing || stage_ == Stage::Done; }
    int TimeoutMs() const { return timeoutMs_; }

private:
    enum class Stage { Waiting, Acting, Watching, Closing, Done };

    void Tick() {
        switch (stage_) {
            case Stage::Waiting:
                Wait();
                break;
            case Stage::Acting:
                // The action runs an event loop of its own that does not end.
                if (deadline_.hasExpired()) {
                    Miss(QStringLiteral("the test's input on %1 did not return within %2 ms")
                             .arg(awaited_)
                             .arg(timeoutMs_));
                }
                break;
            case Stage::Watching:
                if (acted_ == nullptr || !acted_->isVisible()) {
                    Finish();
                } else if (deadline_.hasExpired()) {
                    Miss(QStringLiteral("%1 was still open %2 ms after the test's input on it")
                             .arg(awaited_)
                             .arg(timeoutMs_));
                }
                break;
            case Stage::Closing:
                if (closing_.hasExpired()) {
                    Finish();
                } else if (QWidget* modal = QApplication::activeModalWidget()) {
                    Cancel(modal);
                }
                break;
            case Stage::Done:
                break;
        }
    }

    void Wait() {
        QWidget* modal = QApplication::activeModalWidget();
        const bool came = modal != nullptr && modal->isVisible() && modal != armedOver_ &&
                          (kind_ == nullptr || modal->inherits(kind_));
        if (came && ReadyForInput(modal)) {
            stage_ = Stage::Acting;
            acted_ = modal;
            deadline_.setRemainingTime(timeoutMs_);
            action_(modal);
            if (stage_ == Stage::Acting) {
                stage_ = Stage::Watching;
                deadline_.setRemainingTime(timeoutMs_);
            }
        } else if (deadline_.hasExpired()) {
            const QString awaited =
                kind_ != nullptr ? QStringLiteral("%1 (%2)").arg(awaited_, kind_) : awaited_;
            Miss(came ? QStringLiteral("%1 came but was not active with the focus in it after "
                                       "%2 ms")
                            .arg(awaited)
                            .arg(timeoutMs_)
                      : QStringLiteral("waited %2 ms for %1").arg(awaited).arg(timeoutMs_));
        }
    }

    void Miss(const QString& what) {
        misses.append(what + QStringLiteral("; saw ") + DescribeScreen());
        stage_ = Stage::Closing;
        closing_.setRemainingTime(timeoutMs_);
        if (QWidget* modal = QApplication::activeModalWidget()) Cancel(modal);
    }

    void Finish() {
        stage_ = Stage::Done;
        timer_.stop();
        deleteLater();
    }

    const QString awaited_;
    const std::function<void(QWidget*)> action_;
    const char* const kind_;
    const int timeoutMs_;
    QDeadlineTimer deadline_;
    QDeadlineTimer closing_;
    const QPointer<QWidget> armedOver_;
    QPointer<QWidget> acted_;
    QTimer timer_;
    Stage stage_ = Stage::Waiting;
};

QList<QPointer<ModalWait>> armed;

}  // namespace

void OnNextModal(const QString& awaited, std::function<void(QWidget*)> action, const char* kind,
                 int timeoutMs) {
    armed.append(new ModalWait(awaited, std::move(action), kind, timeoutMs));
}

bool ModalsMet() {
    int longest = 0;
    for (const QPointer<ModalWait>& wait : armed) {
        if (wait != nullptr) longest = std::max(longest, wait->TimeoutMs());
    }
    // Each stage of a wait ends at its own deadline: this bound is only reached by a wait whose
    // action never returned.
    const bool settled =
        QTest::qWaitFor([] { return !ModalWaitsPending(); }, 3 * longest + kTickMs);
    if (!settled) {
        misses.append(QStringLiteral("a modal wait had not ended after %1 ms; saw %2")
                          .arg(3 * longest)
                          .arg(DescribeScreen()));
    }
    return misses.isEmpty();
}

bool ModalWaitsPending() {
    return std::any_of(armed.begin(), armed.end(), [](const QPointer<ModalWait>& wait) {
        return wait != nullptr && !wait->Settled();
    });
}

bool Missed() {
    return !misses.isEmpty();
}

QString MissReport() {
    return misses.join(u'\n');
}

void CancelModalWaits() {
    for (const QPointer<ModalWait>& wait : std::exchange(armed, {})) delete wait.data();
    misses.clear();
}

bool CloseModals(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (QPointer<QWidget> modal = QApplication::activeModalWidget()) {
        Cancel(modal);
        const bool closed = QTest::qWaitFor(
            [&] { return modal == nullptr || QApplication::activeModalWidget() != modal; },
            static_cast<int>(deadline.remainingTime()));
        if (!closed) {
            qWarning("%s would not close", qPrintable(Describe(modal)));
            return false;
        }
    }
    return true;
}

QString Describe(const QWidget* widget) {
    if (widget == nullptr) return QStringLiteral("none");
    QString text =
        QStringLiteral("%1 '%2'").arg(widget->metaObject()->className(), widget->objectName());
    if (widget->window() != widget) {
        text += QStringLiteral(" in ") + Describe(widget->window());
    } else if (!widget->windowTitle().isEmpty()) {
        text += QStringLiteral(" \"%1\"").arg(widget->windowTitle());
    }
    return text;
}

QString DescribeScreen() {
    QWidget* modal = QApplication::activeModalWidget();
    QString text = QStringLiteral("active modal window: ") + Describe(modal);
    if (modal != nullptr && !modal->isActiveWindow()) text += QStringLiteral(" (not active)");
    return text + QStringLiteral(", active window: ") + Describe(QApplication::activeWindow()) +
           QStringLiteral(", focus: ") + Describe(QApplication::focusWidget());
}

void TypeText(QWidget* target, const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A character outside the BMP is one key press of two UTF-16 units.
        qsizetype units = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, text.mid(i, units),
                            Qt::NoModifier);
        i += units - 1;
    }
}

bool Activate(QWidget* window) {
    window->activateWindow();
    // activateWindow() leaves activation to the platform plugin; setActiveWindow(), deprecated
    // since Qt 6.5 but still there, makes the window the active one at once.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QApplication::setActiveWindow(window);
    QT_WARNING_POP
    if (QTest::qWaitForWindowActive(window, kDeadlineMs)) return true;
    qWarning("%s did not become active; saw %s", qPrintable(Describe(window)),
             qPrintable(DescribeScreen()));
    return false;
}

bool Focus(QWidget* widget) {
    if (!widget->window()->isActiveWindow() && !Activate(widget->window())) return false;
    widget->setFocus();
    return HasFocus(widget);
}

bool HasFocus(QWidget* widget, int timeoutMs) {
    QWidget* target = widget;
    while (target->focusProxy() != nullptr) target = target->focusProxy();
    const auto focused = [&] {
        QWidget* focus = QApplication::focusWidget();
        return widget->window()->isActiveWindow() && focus != nullptr &&
               (focus == target || target->isAncestorOf(focus));
    };
    if (QTest::qWaitFor(focused, timeoutMs)) return true;
    qWarning("wanted the focus on %s; saw %s", qPrintable(Describe(widget)),
             qPrintable(DescribeScreen()));
    return false;
}

bool ChooseFile(QWidget* dialog, const QString& path) {
    auto* fileDialog = qobject_cast<QFileDialog*>(dialog);
    if (fileDialog == nullptr) {
        qWarning("wanted a file dialog; got %s", qPrintable(Describe(dialog)));
        Cancel(dialog);
        return false;
    }
    // The name field has the focus when the dialog opens.
    auto* nameField = fileDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (nameField == nullptr || !HasFocus(nameField)) {
        fileDialog->reject();
        return false;
    }
    // Going to the file's folder drops the file the dialog selected in its list, which it
    // would take before a typed name. Typed and confirmed in one go, so that the listing the
    // dialog makes in the background cannot select another file in between.
    fileDialog->selectFile(path);
    nameField->setText(path);
    const QString taken = fileDialog->selectedFiles().value(0);
    const QString withExtension = path + u'.' + fileDialog->defaultSuffix();
    if (taken != path && !(taken == withExtension && !fileDialog->defaultSuffix().isEmpty())) {
        qWarning("the dialog would take %s for %s", qPrintable(taken), qPrintable(path));
        fileDialog->reject();
        return false;
    }
    static_cast<QDialog*>(fileDialog)->accept();
    return true;
}

void Cancel(QWidget* window) {
    if (window == Form1) return;
    if (auto* dialog = qobject_cast<QDialog*>(window)) {
        dialog->reject();
    } else {
        window->close();
    }
}

}  // namespace gui
