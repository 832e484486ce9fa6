#pragma once
// Answers the next modal dialogs of a test: records their titles and texts and
// closes each with accept() (or a chosen button text).
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>

class ModalCatcher : public QObject {
public:
    struct Seen {
        QString title;
        QString text;
    };

    enum class Answer { Accept, Reject };

    // buttonText: the button to press in a message box; empty answers the dialog with `answer`.
    explicit ModalCatcher(QString buttonText = {}, Answer answer = Answer::Accept)
        : button_(std::move(buttonText)), answer_(answer)
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start();
    }

    const std::vector<Seen>& seen() const { return seen_; }

private:
    void poll()
    {
        QWidget* w = QApplication::activeModalWidget();
        auto* dialog = qobject_cast<QDialog*>(w);
        if (!dialog || !dialog->isVisible())
            return;
        Seen s{dialog->windowTitle(), {}};
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            s.text = box->text();
            if (!button_.isEmpty()) {
                for (QAbstractButton* b : box->buttons())
                    if (b->text() == button_) {
                        seen_.push_back(s);
                        b->click();
                        return;
                    }
            }
        }
        seen_.push_back(s);
        if (answer_ == Answer::Accept)
            dialog->accept();
        else
            dialog->reject();
    }

    QString button_;
    Answer answer_;
    QTimer timer_;
    std::vector<Seen> seen_;
};
