#pragma once
// Small widgets the options dialog is built from.
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <vector>

#include "core/OleColor.h"

// A push button that shows a colour instead of a caption.
class ColourButton : public QPushButton {
    Q_OBJECT
public:
    explicit ColourButton(QWidget* parent = nullptr);
    OleColor colour() const { return colour_; }
    void setColour(OleColor c);
    QSize sizeHint() const override { return {40, 22}; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    OleColor colour_ = 0;
};

// A push button whose caption wraps onto several lines (the page buttons).
class WrapButton : public QPushButton {
    Q_OBJECT
public:
    explicit WrapButton(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* e) override;
};

// An option button whose long caption wraps to the width it is given.
class WrapRadioButton : public QRadioButton {
    Q_OBJECT
public:
    explicit WrapRadioButton(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    int indicatorWidth() const;
};

// A check box whose caption leaves blank runs (spaces) where other controls sit:
// embed() places a widget over the n-th run of blanks of the caption.
class GapCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit GapCheckBox(const QString& text, QWidget* parent = nullptr);
    void embed(QWidget* w, int gapIndex);
    // The n-th run of blanks as [start, end) character positions.
    static std::vector<std::pair<int, int>> gaps(const QString& text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void placeEmbedded();
    std::vector<std::pair<QWidget*, int>> embedded_;
};
