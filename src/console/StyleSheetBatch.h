#pragma once
// Style sheets given to widgets while a window is built, set together later:
// each one costs a polish of its widget and the widget's children, which a
// start that shows the panel first wants after the panel is on the screen.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <utility>
#include <vector>

class StyleSheetBatch {
public:
    void add(QWidget* widget, QString sheet) { pending_.emplace_back(widget, std::move(sheet)); }
    // Sets each sheet, unless its widget has gone or has been given a sheet since.
    void apply()
    {
        auto pending = std::move(pending_);
        pending_.clear();
        for (auto& [widget, sheet] : pending)
            if (widget && widget->styleSheet().isEmpty())
                widget->setStyleSheet(sheet);
    }

private:
    std::vector<std::pair<QPointer<QWidget>, QString>> pending_;
};
