#ifndef MODALANSWERER_H
#define MODALANSWERER_H

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QFileDialog;
class QTimer;
class QWidget;

// Answers modal message boxes for widget tests: a zero-interval timer reads
// QApplication::activeModalWidget() and, when it is a QMessageBox, records
// its title and text and presses a button (the next queued answer, else the
// standing answer, else the box's default button, else its first button), or
// Enter, as a person would.
// Other modal widgets go to the handler, when one is set.
class ModalAnswerer : public QObject
{
    Q_OBJECT

public:
    explicit ModalAnswerer(QObject *parent = nullptr);
    ~ModalAnswerer() override;

    void start();
    void stop();

    void setAnswer(QMessageBox::StandardButton button);
    void queueAnswer(QMessageBox::StandardButton button);
    // The next box gets the Enter key: whatever its default button is.
    void queueEnter();
    // Called with any other modal widget; return true when it was dealt with.
    void setHandler(std::function<bool(QWidget *)> handler);
    // For a handler: picks file in the dialog, with no question about
    // overwriting it; an empty name cancels the dialog.
    static void answerFileDialog(QFileDialog *pDialog, const QString &file);

    QStringList texts() const;
    QStringList titles() const;
    QList<QMessageBox::Icon> icons() const;
    QString lastText() const;
    int count() const;
    void clear();
    // Runs the event loop until at least n boxes have been answered.
    bool waitForBoxes(int n = 1, int timeoutMs = 5000);

signals:
    void boxAnswered(const QString &title, const QString &text);

private:
    void check();

    QTimer *my_pTimer;
    QMessageBox::StandardButton my_eAnswer = QMessageBox::NoButton;
    QList<QMessageBox::StandardButton> my_aQueue;
    std::function<bool(QWidget *)> my_fHandler;
    QStringList my_aTexts;
    QStringList my_aTitles;
    QList<QMessageBox::Icon> my_aIcons;
    QPointer<QWidget> my_pLastHandled;
};

#endif // MODALANSWERER_H
