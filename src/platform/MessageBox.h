#pragma once
// Message boxes with the system's texts and Japanese buttons.
#include <QString>

class QWidget;

enum class MessageIcon { None, Information, Question, Warning, Critical };

// A modal box with an OK button only.
void messageBox(QWidget* parent, MessageIcon icon, const QString& title, const QString& text);

// A modal question with "はい" and "いいえ"; true for "はい" (the default button).
bool askYesNo(QWidget* parent, const QString& title, const QString& text);
