#pragma once
// A table of the editor that behaves like a spreadsheet's: Enter moves down (typing or not),
// and a cell being typed in can be committed on demand (before a save, a question or a close).
#include <QTableView>

class EditTableView : public QTableView {
    Q_OBJECT
public:
    explicit EditTableView(QWidget* parent = nullptr);

    // Writes the text of an open cell editor into the model and closes it. False when the model
    // refused it (the editor then stays open with the text typed).
    bool commitOpenEditor();
    bool isEditing() const { return state() == EditingState; }
    // The model refused the last text written into it (connected to its editRejected).
    void noteRejected() { rejected_ = true; }

    // A reset of the model (a structural change or its undo) keeps the current cell where it was.
    void setModel(QAbstractItemModel* model) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    QWidget* openEditor() const;
    void moveDown();

    bool rejected_ = false;
    int keptRow_ = -1;
    int keptColumn_ = -1;
};
