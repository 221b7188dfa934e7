/*
 * Polls for modal dialogs from a zero-interval timer, so check also runs inside the nested event
 * loop of a blocking exec(). On a message box it picks the answer, records the box, emits
 * boxAnswered and only then presses. Other modal widgets are offered to the handler. waitForBoxes
 * relies on that signal and on the number of recorded texts.
 */
#include "ModalAnswerer.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

ModalAnswerer::ModalAnswerer(QObject *parent)
    : QObject(parent), my_pTimer(new QTimer(this))
{
    my_pTimer->setInterval(0);
    connect(my_pTimer, &QTimer::timeout, this, &ModalAnswerer::check);
    start();
}

ModalAnswerer::~ModalAnswerer()
{
}

void ModalAnswerer::start()
{
    my_pTimer->start();
}
void ModalAnswerer::stop()
{
    my_pTimer->stop();
}
void ModalAnswerer::setAnswer(QMessageBox::StandardButton button)
{
    my_eAnswer = button;
}
void ModalAnswerer::queueAnswer(QMessageBox::StandardButton button)
{
    my_aQueue.append(button);
}
void ModalAnswerer::answerFileDialog(QFileDialog *pDialog, const QString &file)
{
    if (file.isEmpty()) {
        pDialog->reject();
        return;
    }
    pDialog->setOption(QFileDialog::DontConfirmOverwrite);
    pDialog->selectFile(file);
    // accept() is protected in QFileDialog, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(pDialog, "accept");
}
void ModalAnswerer::queueEnter()
{
    // NoButton in the queue stands for the key.
    my_aQueue.append(QMessageBox::NoButton);
}
void ModalAnswerer::setHandler(std::function<bool(QWidget *)> handler)
{
    my_fHandler = std::move(handler);
}
QStringList ModalAnswerer::texts() const
{
    return my_aTexts;
}
QStringList ModalAnswerer::titles() const
{
    return my_aTitles;
}
QList<QMessageBox::Icon> ModalAnswerer::icons() const
{
    return my_aIcons;
}
QString ModalAnswerer::lastText() const
{
    return my_aTexts.isEmpty() ? QString() : my_aTexts.last();
}
int ModalAnswerer::count() const
{
    return my_aTexts.size();
}

// Forgets only what was recorded. Queued answers, the standing answer and the handler stay in
// force.
void ModalAnswerer::clear()
{
    my_aTexts.clear();
    my_aTitles.clear();
    my_aIcons.clear();
}

// Boxes recorded since the last clear() count too, so this may return at once. After a time-out
// the count is checked once more, and the result is false if it is still short of n.
bool ModalAnswerer::waitForBoxes(int n, int timeoutMs)
{
    if (count() >= n)
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &ModalAnswerer::boxAnswered, &loop, [&]() {
        if (count() >= n)
            loop.quit();
    });
    timer.start(timeoutMs);
    loop.exec();
    return count() >= n;
}

void ModalAnswerer::check()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    auto *box = qobject_cast<QMessageBox *>(modal);
    if (!box) {
        // A widget the handler accepted is not offered again on later ticks, while one it refused
        // comes back on the next tick. The QPointer turns null when the widget is destroyed, so a
        // new dialog at the same address is not mistaken for it.
        if (my_fHandler && modal != my_pLastHandled && my_fHandler(modal))
            my_pLastHandled = modal;
        return;
    }
    const bool enter = !my_aQueue.isEmpty() && my_aQueue.first() == QMessageBox::NoButton;
    QAbstractButton *button = nullptr;
    QMessageBox::StandardButton wanted = my_eAnswer;
    if (!my_aQueue.isEmpty())
        wanted = my_aQueue.first();
    // The wanted button may not be on this box. A queued Yes on a box that has only Ok gives null
    // here, and the choice falls through to the default button and then the first one.
    if (wanted != QMessageBox::NoButton)
        button = box->button(wanted);
    if (!button)
        button = box->defaultButton();
    if (!button && !box->buttons().isEmpty())
        button = box->buttons().first();
    // Returns before the queue is touched, so a queued answer is not used up by a box that cannot
    // be pressed yet.
    if (!button && !enter)
        return;
    if (!my_aQueue.isEmpty())
        my_aQueue.removeFirst();
    // Recorded before the press, which may close the box, and before the signal, so count()
    // already includes this box in connected slots.
    my_aTexts.append(box->text());
    my_aTitles.append(box->windowTitle());
    my_aIcons.append(box->icon());
    emit boxAnswered(box->windowTitle(), box->text());
    if (enter) {
        // Where the key goes: the focused button, else the box, which hands
        // it to its default button.
        QWidget *target = box->focusWidget() ? box->focusWidget() : box;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        if (box->isVisible())
            QApplication::sendEvent(target, &release);
        return;
    }
    button->click();
}
